#include "cli/batch_manifest.h"

#include <sqlite3.h>

#include <array>
#include <memory>

namespace vantorel::cli {
namespace {

constexpr std::array kStatusNames = {"waiting", "running", "done", "stopped", "blocked", "failed"};

SeedStatus status_named(const std::string& name) {
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    if (name == kStatusNames[i]) return static_cast<SeedStatus>(i);
  }
  throw ManifestError("the manifest holds an unknown status '" + name + "'");
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    throw ManifestError(std::string("manifest: ") + sqlite3_errmsg(db));
  }
  return Statement(stmt, sqlite3_finalize);
}

std::string text_column(sqlite3_stmt* stmt, int column) {
  const auto* text = sqlite3_column_text(stmt, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

const char* seed_status_name(SeedStatus status) {
  return kStatusNames[static_cast<std::size_t>(status)];
}

BatchManifest::BatchManifest(const std::string& path, const SeedList& list) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw ManifestError("cannot open the manifest '" + path + "': " + reason);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS seeds("
      " line INTEGER PRIMARY KEY, seed TEXT NOT NULL, name TEXT NOT NULL,"
      " status TEXT NOT NULL, attempts INTEGER NOT NULL, rows INTEGER NOT NULL,"
      " exit_status INTEGER, next_try INTEGER NOT NULL)");
  Statement read =
      prepare(db_,
              "SELECT line, seed, status, attempts, rows, exit_status, next_try FROM seeds "
              "ORDER BY line");
  std::vector<SeedRecord> kept;
  while (sqlite3_step(read.get()) == SQLITE_ROW) {
    SeedRecord r;
    r.entry.line = static_cast<std::size_t>(sqlite3_column_int64(read.get(), 0));
    r.entry.seed = text_column(read.get(), 1);
    r.status = status_named(text_column(read.get(), 2));
    r.attempts = sqlite3_column_int(read.get(), 3);
    r.rows = sqlite3_column_int64(read.get(), 4);
    if (sqlite3_column_type(read.get(), 5) != SQLITE_NULL) {
      r.exit_status = sqlite3_column_int(read.get(), 5);
    }
    r.next_try = sqlite3_column_int64(read.get(), 6);
    kept.push_back(std::move(r));
  }
  if (kept.empty()) {
    exec("BEGIN");
    for (const SeedEntry& entry : list.seeds) {
      SeedRecord fresh;
      fresh.entry = entry;
      seeds_.push_back(std::move(fresh));
      save(seeds_.back());
    }
    exec("COMMIT");
    return;
  }
  // The same list, line for line, or the folder is another batch's.
  bool same = kept.size() == list.seeds.size();
  for (std::size_t i = 0; same && i < kept.size(); ++i) {
    same = kept[i].entry.line == list.seeds[i].line && kept[i].entry.seed == list.seeds[i].seed;
    kept[i].entry.name = list.seeds[i].name;
  }
  if (!same) {
    throw ManifestError("'" + path + "' is the manifest of another list of seeds");
  }
  seeds_ = std::move(kept);
}

BatchManifest::~BatchManifest() { sqlite3_close(db_); }

void BatchManifest::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string reason = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw ManifestError("manifest: " + reason);
  }
}

void BatchManifest::save(const SeedRecord& r) {
  Statement write =
      prepare(db_,
              "INSERT OR REPLACE INTO seeds(line, seed, name, status, attempts, rows, exit_status, "
              "next_try) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  sqlite3_stmt* s = write.get();
  sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(r.entry.line));
  sqlite3_bind_text(s, 2, r.entry.seed.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 3, r.entry.name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(s, 4, seed_status_name(r.status), -1, SQLITE_STATIC);
  sqlite3_bind_int(s, 5, r.attempts);
  sqlite3_bind_int64(s, 6, r.rows);
  if (r.exit_status) {
    sqlite3_bind_int(s, 7, *r.exit_status);
  } else {
    sqlite3_bind_null(s, 7);
  }
  sqlite3_bind_int64(s, 8, r.next_try);
  if (sqlite3_step(s) != SQLITE_DONE) {
    throw ManifestError(std::string("cannot write the manifest: ") + sqlite3_errmsg(db_));
  }
}

}  // namespace vantorel::cli
