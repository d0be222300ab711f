// Creating accounts and changing their passwords, with the rules of account_rules.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "site/store.h"

namespace vantorel::site {

struct AccountChange {
  bool done = false;
  std::string problem;  // UTF-8, when not done
  std::int64_t account_id = 0;
};

// Name and password are GBK bytes; `confirmation` must equal the password.
AccountChange register_account(Store& store, std::string_view name, std::string_view email,
                               std::string_view password, std::string_view confirmation);

// Needs the old password (checked with the sign-in lock-out); on success every other session
// of the account ends, the one named by `keep_session_digest` stays.
AccountChange change_password(Store& store, std::int64_t account_id, std::string_view old_password,
                              std::string_view new_password, std::string_view confirmation,
                              std::string_view keep_session_digest);

}  // namespace vantorel::site
