// A batch's record of its seeds, kept in its folder as an SQLite database, so that a batch
// killed and run again with the same arguments goes on where it was: each seed's status, the
// attempts made, the rows and exit status of its last crawl, and when a blocked one may be
// tried again. Every change is written through at once.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "mining/core/seed_list.h"

struct sqlite3;

namespace vantorel::cli {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a seed stands. `running` and `stopped` seeds have a journal to go on from.
enum class SeedStatus { waiting, running, done, stopped, blocked, failed };
const char* seed_status_name(SeedStatus status);

struct SeedRecord {
  SeedEntry entry;
  SeedStatus status = SeedStatus::waiting;
  int attempts = 0;
  std::int64_t rows = 0;
  std::optional<int> exit_status;  // of the last crawl that ended
  std::int64_t next_try = 0;       // Unix time in milliseconds before which it waits
};

class BatchManifest {
 public:
  // Opens the manifest at `path`, made with the list's seeds when it is new. Throws
  // ManifestError when it cannot be opened, or when it holds another list of seeds.
  BatchManifest(const std::string& path, const SeedList& list);
  ~BatchManifest();
  BatchManifest(const BatchManifest&) = delete;
  BatchManifest& operator=(const BatchManifest&) = delete;

  // Every seed, in the list's order.
  std::vector<SeedRecord>& seeds() { return seeds_; }
  // Writes the record back (by its line). Throws ManifestError.
  void save(const SeedRecord& record);

 private:
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
  std::vector<SeedRecord> seeds_;
};

}  // namespace vantorel::cli
