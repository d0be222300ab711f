// The site's database, shared by the request threads: one connection, used by one thread at a
// time. Work that takes long (password hashing) is done outside `with`.
#pragma once

#include <mutex>
#include <string>

#include "site/sqlite_db.h"

namespace vantorel::site {

class Store {
 public:
  // Opens the database file and brings its schema up to date.
  explicit Store(const std::string& path);

  // Runs f(Database&) while holding the connection.
  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(db_);
  }

 private:
  std::mutex mutex_;
  Database db_;
};

}  // namespace vantorel::site
