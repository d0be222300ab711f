/*
 * Single SQL statements on the sessions table, with no transaction of their own. The caller
 * supplies the digest and the current time, so an expired row is already invisible to lookups
 * before the sweep deletes it.
 */
#include "site/session_store.h"

namespace vantorel::site {

// The digest is the table's primary key, so inserting the same one twice breaks that constraint.
void insert_session(Database& db, std::string_view token_digest,
                    std::optional<std::int64_t> account_id, std::string_view csrf_token,
                    std::int64_t expires_at) {
  Statement insert = db.prepare(
      "INSERT INTO sessions (token_digest, account_id, csrf_token, expires_at) "
      "VALUES (?, ?, ?, ?)");
  insert.bind_text(1, token_digest);
  if (account_id) {
    insert.bind(2, *account_id);
  } else {
    insert.bind_null(2);
  }
  insert.bind_text(3, csrf_token).bind(4, expires_at).run();
}

std::optional<SessionRow> find_session(Database& db, std::string_view token_digest,
                                       std::int64_t now) {
  // A session with expires_at 1000 is found at 999 but not at 1000, the exact complement of the
  // sweep's test.
  Statement select = db.prepare(
      "SELECT account_id, csrf_token FROM sessions WHERE token_digest = ? AND expires_at > ?");
  select.bind_text(1, token_digest).bind(2, now);
  if (!select.step()) return std::nullopt;
  return SessionRow{select.optional_int64(0), select.bytes(1)};
}

void delete_session(Database& db, std::string_view token_digest) {
  db.prepare("DELETE FROM sessions WHERE token_digest = ?").bind_text(1, token_digest).run();
}

void delete_other_sessions(Database& db, std::int64_t account_id, std::string_view keep_digest) {
  // A NULL account_id equals no number, so rows without an account are left alone here.
  db.prepare("DELETE FROM sessions WHERE account_id = ? AND token_digest <> ?")
      .bind(1, account_id)
      .bind_text(2, keep_digest)
      .run();
}

void delete_expired_sessions(Database& db, std::int64_t now) {
  db.prepare("DELETE FROM sessions WHERE expires_at <= ? OR account_id IS NULL").bind(1, now).run();
}

}  // namespace vantorel::site
