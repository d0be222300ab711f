/*
 * Keeps the database's version in a table of one row and raises it through a list of SQL scripts,
 * whose length is the current version. Migrating reads the recorded version, refuses a newer one,
 * then runs the remaining scripts in order. Each script commits together with its new version
 * number, so an interrupted upgrade resumes at the first script that was not committed.
 */
#include "site/schema.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel::site {
namespace {

// Migration i brings the database from version i to version i + 1. Append only; never edit
// a migration that has shipped. Texts from users are BLOBs of GBK bytes.
const std::vector<std::string>& migrations() {
  // Appending a script is enough to raise the current version, which is the size of this list.
  static const std::vector<std::string> list = {
      R"sql(
        CREATE TABLE accounts (
          id INTEGER PRIMARY KEY,
          name BLOB NOT NULL,
          name_key BLOB NOT NULL UNIQUE,
          email TEXT NOT NULL,
          password_hash TEXT NOT NULL,
          points INTEGER NOT NULL DEFAULT 0,
          registered_at INTEGER NOT NULL,
          last_signin_at INTEGER
        );
        CREATE TABLE threads (
          id INTEGER PRIMARY KEY,
          fid INTEGER NOT NULL,
          account_id INTEGER NOT NULL REFERENCES accounts(id),
          subject BLOB NOT NULL,
          message BLOB NOT NULL,
          created_at INTEGER NOT NULL
        );
        CREATE INDEX threads_by_forum ON threads(fid, id);
        CREATE INDEX threads_by_account ON threads(account_id, id);
        CREATE TABLE sessions (
          token_digest TEXT PRIMARY KEY,
          account_id INTEGER REFERENCES accounts(id),
          csrf_token TEXT NOT NULL,
          expires_at INTEGER NOT NULL
        );
        CREATE INDEX sessions_by_expiry ON sessions(expires_at);
        CREATE TABLE signin_failures (
          account_id INTEGER NOT NULL REFERENCES accounts(id),
          failed_at INTEGER NOT NULL
        );
        CREATE INDEX signin_failures_by_account ON signin_failures(account_id, failed_at);
      )sql",
  };
  return list;
}

}  // namespace

int current_schema_version() { return static_cast<int>(migrations().size()); }

int schema_version(Database& db) {
  // The table is created even when only the version is asked for, so that the query below also
  // works on an empty database.
  db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  Statement read = db.prepare("SELECT version FROM schema_version");
  return read.step() ? static_cast<int>(read.int64(0)) : 0;
}

void migrate(Database& db) {
  const int found = schema_version(db);
  // Checked before any migration or clean-up runs, so a newer database keeps its tables and
  // sessions untouched.
  if (found > current_schema_version()) {
    throw std::runtime_error("the database has schema version " + std::to_string(found) +
                             ", newer than this program's " +
                             std::to_string(current_schema_version()));
  }
  // The recorded version is also the index of the next script: at 0 the first one runs and 1 is
  // recorded; at the current version none runs.
  for (int version = found; version < current_schema_version(); ++version) {
    Transaction transaction(db);
    db.exec(migrations()[static_cast<std::size_t>(version)]);
    // The table has no key, so the row is replaced by deleting and inserting. Outside the
    // transaction, a stop between the two would leave no row, read as version 0, and the first
    // script would fail on tables that already exist.
    db.exec("DELETE FROM schema_version");
    db.prepare("INSERT INTO schema_version (version) VALUES (?)").bind(1, version + 1).run();
    transaction.commit();
  }
  // Visitors' sessions are no longer stored; an older site's go before anything is served.
  db.exec("DELETE FROM sessions WHERE account_id IS NULL");
}

}  // namespace vantorel::site
