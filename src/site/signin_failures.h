// Failed sign-in attempts per account, kept for the lock-out window.
#pragma once

#include <cstdint>

#include "site/sqlite_db.h"

namespace vantorel::site {

// Records a failure and returns its id.
std::int64_t record_signin_failure(Database& db, std::int64_t account_id, std::int64_t at);
// Withdraws one recorded failure (an attempt that turned out right).
void drop_signin_failure(Database& db, std::int64_t failure_id);
// Failures of the account later than `after`.
std::int64_t count_signin_failures(Database& db, std::int64_t account_id, std::int64_t after);
// Drops failures older than `before`; they no longer count for anything.
void forget_signin_failures(Database& db, std::int64_t before);

}  // namespace vantorel::site
