// Browser sessions in the database, stored under the digest of their token. A session without
// an account only carries the form token of a visitor who has not signed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/sqlite_db.h"

namespace vantorel::site {

struct SessionRow {
  std::optional<std::int64_t> account_id;
  std::string csrf_token;
};

void insert_session(Database& db, std::string_view token_digest,
                    std::optional<std::int64_t> account_id, std::string_view csrf_token,
                    std::int64_t expires_at);
// The session when it exists and has not expired at `now`.
std::optional<SessionRow> find_session(Database& db, std::string_view token_digest,
                                       std::int64_t now);
void delete_session(Database& db, std::string_view token_digest);
// Every session of the account except the one named (after a password change).
void delete_other_sessions(Database& db, std::int64_t account_id, std::string_view keep_digest);
// Drops the sessions expired at `now`, and any session without an account (visitors' sessions
// are no longer stored; rows left by an older site go at the first sweep).
void delete_expired_sessions(Database& db, std::int64_t now);

}  // namespace vantorel::site
