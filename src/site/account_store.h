// Accounts in the database. Names are GBK bytes; look-ups go through the name's key, so
// names that differ only in ASCII case are one account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/sqlite_db.h"

namespace vantorel::site {

struct Account {
  std::int64_t id = 0;
  std::string name;  // GBK, as registered
  std::string email;
  std::string password_hash;
  std::int64_t points = 0;
  std::int64_t registered_at = 0;
  std::optional<std::int64_t> last_signin_at;
};

std::optional<Account> find_account_by_name(Database& db, std::string_view name);
std::optional<Account> find_account_by_id(Database& db, std::int64_t id);

// The new account's id, or nothing when the name (ignoring ASCII case) is taken.
std::optional<std::int64_t> insert_account(Database& db, std::string_view name,
                                           std::string_view email, std::string_view password_hash,
                                           std::int64_t now);

void set_password_hash(Database& db, std::int64_t account_id, std::string_view password_hash);
void set_last_signin(Database& db, std::int64_t account_id, std::int64_t at);
void add_points(Database& db, std::int64_t account_id, std::int64_t points);

}  // namespace vantorel::site
