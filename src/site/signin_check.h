// Checking an account name and password, shared by the program's sign-in, the jump address,
// the browser sign-in and the password change. More than kMaxSigninFailures failures of one
// account within kSigninWindowSeconds lock it: every attempt is rejected, unchecked and
// unrecorded, until enough of those failures have left the window.
#pragma once

#include <cstdint>
#include <string_view>

#include "site/account_store.h"
#include "site/store.h"

namespace vantorel::site {

inline constexpr std::int64_t kMaxSigninFailures = 10;
inline constexpr std::int64_t kSigninWindowSeconds = 600;

struct SigninCheck {
  enum class Result { kAccepted, kRejected, kLocked };
  Result result = Result::kRejected;
  // When accepted: the account as it was before this sign-in (its previous sign-in time).
  Account account;
};

// Checks name and password and, when accepted, records the sign-in time.
SigninCheck check_signin(Store& store, std::string_view name, std::string_view password);

// Checks the password of a known account (the old password of a change), with the same
// lock-out and failure records; records no sign-in.
SigninCheck::Result check_password_of(Store& store, std::int64_t account_id,
                                      std::string_view password);

}  // namespace vantorel::site
