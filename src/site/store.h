// The site's database, shared by the server's threads through two connections: one for the
// connection thread that serves pages, one for the threads that check passwords. A hashing
// thread runs at a lower priority and may be held up while it holds its connection; with a
// connection of their own (and the database in WAL mode, where readers never wait for a
// writer), pages never queue behind it. Work that takes long (hashing) is done outside `with`.
#pragma once

#include <mutex>
#include <string>

#include "site/sqlite_db.h"

namespace vantorel::site {

class Store {
 public:
  // Opens the database file and brings its schema up to date.
  explicit Store(const std::string& path);

  // Runs f(Database&) while holding the calling thread's connection.
  template <typename F>
  auto with(F&& f) {
    Connection& connection = on_hashing_thread() ? hashing_ : pages_;
    std::lock_guard lock(connection.mutex);
    return f(connection.db);
  }

  // Marks the calling thread as a hashing thread: from now on it uses the hashing connection.
  static void mark_hashing_thread();

 private:
  struct Connection {
    explicit Connection(const std::string& path) : db(path) {}
    std::mutex mutex;
    Database db;
  };
  static bool on_hashing_thread();

  Connection pages_;
  Connection hashing_;
};

}  // namespace vantorel::site
