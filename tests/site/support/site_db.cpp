/*
 * Runs single SQL statements or scripts on a site's SQLite file, opening a new connection for each
 * call and closing it on return. The two query functions share first_row and differ in how they
 * read column 0; SQL errors become exceptions carrying SQLite's message.
 */
#include "site/support/site_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vantorel::site_test {
namespace {

class Connection {
 public:
  explicit Connection(const std::string& path) {
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
    // The running site may hold a lock on the same file, so a call waits up to five seconds before
    // it fails as busy.
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Runs the query and hands its first row to `read`; throws when there is none.
template <typename Read>
auto first_row(const std::string& db_path, const std::string& sql, Read read) {
  Connection db(db_path);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db.get()));
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    sqlite3_finalize(stmt);
    throw std::runtime_error("no row for " + sql);
  }
  // The column data belongs to the statement and ends with sqlite3_finalize, so `read` must return
  // a copy.
  auto value = read(stmt);
  sqlite3_finalize(stmt);
  return value;
}

}  // namespace

void exec_sql(const std::string& db_path, const std::string& sql) {
  Connection db(db_path);
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "error";
    sqlite3_free(error);
    throw std::runtime_error(message);
  }
}

std::int64_t query_int(const std::string& db_path, const std::string& sql) {
  return first_row(db_path, sql,
                   [](sqlite3_stmt* stmt) { return std::int64_t{sqlite3_column_int64(stmt, 0)}; });
}

std::string query_bytes(const std::string& db_path, const std::string& sql) {
  return first_row(db_path, sql, [](sqlite3_stmt* stmt) {
    const void* data = sqlite3_column_blob(stmt, 0);
    const int size = sqlite3_column_bytes(stmt, 0);
    // Copying by length keeps zero bytes inside the value; NULL and a zero-length blob both give
    // an empty string.
    return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string{};
  });
}

}  // namespace vantorel::site_test
