/*
 * Stores and reads forum threads, each function working on the connection it is handed. The
 * queries that return threads are assembled from one column list and one join, so a single row
 * reader serves them. That reader goes by column position, which ties the list's order to its
 * code.
 */
#include "site/thread_store.h"

namespace vantorel::site {
namespace {

// The columns every thread query selects first, in the order read_thread reads them.
constexpr std::string_view kColumns =
    "SELECT t.id, t.fid, t.account_id, a.name, t.subject, t.created_at";
// The spaces at both ends matter, since the pieces are joined as plain text. The author's name is
// not stored with the thread but comes from the joined account row.
constexpr std::string_view kFrom = " FROM threads t JOIN accounts a ON a.id = t.account_id ";

// The row must be one that step() has just made ready.
Thread read_thread(const Statement& row) {
  Thread thread;
  thread.id = row.int64(0);
  thread.fid = row.int64(1);
  thread.account_id = row.int64(2);
  thread.author = row.bytes(3);
  thread.subject = row.bytes(4);
  thread.created_at = row.int64(5);
  return thread;
}

std::vector<Thread> read_listing(Statement& select) {
  std::vector<Thread> threads;
  while (select.step()) threads.push_back(read_thread(select));
  return threads;
}

}  // namespace

std::int64_t insert_thread(Database& db, std::int64_t fid, std::int64_t account_id,
                           std::string_view subject, std::string_view message, std::int64_t now) {
  // The temporary statement lives until the end of this full expression, so the chained binds and
  // run() all act on it before it is destroyed.
  db.prepare(
        "INSERT INTO threads (fid, account_id, subject, message, created_at) "
        "VALUES (?, ?, ?, ?, ?)")
      .bind(1, fid)
      .bind(2, account_id)
      .bind_bytes(3, subject)
      .bind_bytes(4, message)
      .bind(5, now)
      .run();
  // SQLite keeps this id per connection, so it has to be read before another insert runs on the
  // same one.
  return db.last_insert_id();
}

std::optional<Thread> find_thread(Database& db, std::int64_t id) {
  // The message is added after the shared six columns, 0 to 5, which makes it column 6 and leaves
  // read_thread valid.
  Statement select =
      db.prepare(std::string(kColumns) + ", t.message" + std::string(kFrom) + "WHERE t.id = ?");
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  Thread thread = read_thread(select);
  thread.message = select.bytes(6);
  return thread;
}

std::vector<Thread> latest_threads_in_forum(Database& db, std::int64_t fid, int limit) {
  // Newest means highest id here, not latest created_at. SQLite reads a negative limit as no
  // limit.
  Statement select = db.prepare(std::string(kColumns) + std::string(kFrom) +
                                "WHERE t.fid = ? ORDER BY t.id DESC LIMIT ?");
  select.bind(1, fid).bind(2, limit);
  return read_listing(select);
}

std::vector<Thread> latest_threads_of_account(Database& db, std::int64_t account_id, int limit) {
  Statement select = db.prepare(std::string(kColumns) + std::string(kFrom) +
                                "WHERE t.account_id = ? ORDER BY t.id DESC LIMIT ?");
  select.bind(1, account_id).bind(2, limit);
  return read_listing(select);
}

std::int64_t count_threads_of_account(Database& db, std::int64_t account_id) {
  Statement count = db.prepare("SELECT COUNT(*) FROM threads WHERE account_id = ?");
  count.bind(1, account_id);
  // An aggregate without GROUP BY yields exactly one row, so the result of step() need not be
  // tested; no threads gives 0.
  count.step();
  return count.int64(0);
}

std::optional<std::int64_t> last_thread_time(Database& db, std::int64_t account_id) {
  Statement select = db.prepare("SELECT MAX(created_at) FROM threads WHERE account_id = ?");
  select.bind(1, account_id);
  select.step();
  // MAX over no rows is NULL, which becomes an empty optional rather than time 0.
  return select.optional_int64(0);
}

}  // namespace vantorel::site
