#include "site/store.h"

#include "site/schema.h"

namespace vantorel::site {
namespace {

thread_local bool hashing_thread = false;

// The schema is brought up to date before the second connection opens.
const std::string& migrated(Database& db, const std::string& path) {
  migrate(db);
  return path;
}

}  // namespace

Store::Store(const std::string& path) : pages_(path), hashing_(migrated(pages_.db, path)) {}

void Store::mark_hashing_thread() { hashing_thread = true; }

bool Store::on_hashing_thread() { return hashing_thread; }

}  // namespace vantorel::site
