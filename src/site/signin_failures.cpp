/*
 * Stores failed attempts as rows whose id lets a caller withdraw one, and counts or purges them by
 * time.
 */
#include "site/signin_failures.h"

namespace vantorel::site {

std::int64_t record_signin_failure(Database& db, std::int64_t account_id, std::int64_t at) {
  db.prepare("INSERT INTO signin_failures (account_id, failed_at) VALUES (?, ?)")
      .bind(1, account_id)
      .bind(2, at)
      .run();
  // Read before anything else inserts on this connection, which would change the id.
  return db.last_insert_id();
}

void drop_signin_failure(Database& db, std::int64_t failure_id) {
  db.prepare("DELETE FROM signin_failures WHERE rowid = ?").bind(1, failure_id).run();
}

std::int64_t count_signin_failures(Database& db, std::int64_t account_id, std::int64_t after) {
  Statement count =
      db.prepare("SELECT COUNT(*) FROM signin_failures WHERE account_id = ? AND failed_at > ?");
  count.bind(1, account_id).bind(2, after);
  // COUNT(*) without GROUP BY yields one row even when nothing matches, so the result of step is
  // not tested.
  count.step();
  return count.int64(0);
}

void forget_signin_failures(Database& db, std::int64_t before) {
  db.prepare("DELETE FROM signin_failures WHERE failed_at < ?").bind(1, before).run();
}

}  // namespace vantorel::site
