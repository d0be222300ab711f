// A process of its own that hashes and verifies passwords for one hashing thread. A hash maps
// and fills 64 MiB; done in the site's process, its page faults hold the memory-map lock that
// the connection thread needs for every new connection, so on a busy machine pages would wait
// behind hashes. In another process they share nothing.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>

namespace vantorel::site {

class HashWorker {
 public:
  // Forks the worker. Call while the process has a single thread; a worker that dies is
  // replaced later from a hashing thread, which glibc's fork (malloc usable in the child)
  // and the worker's own narrow work (libsodium and its channel only) allow.
  HashWorker();
  // Closes the channel, on which the worker ends, and waits for it.
  ~HashWorker();
  HashWorker(const HashWorker&) = delete;
  HashWorker& operator=(const HashWorker&) = delete;

  // As hash_password and verify_password; throw when the worker cannot be reached, in which
  // case the dead worker is reaped and a new one forked for the next call.
  std::string hash(std::string_view password);
  bool verify(std::string_view hash, std::string_view password);

  // The worker that the calling thread's password hashing goes to (nullptr: hash in place).
  static HashWorker* for_this_thread();
  static void use_for_this_thread(HashWorker* worker);

 private:
  std::string ask(char operation, std::string_view first, std::string_view second);
  void start();
  void stop();
  void replace();

  std::mutex mutex_;
  int fd_ = -1;
  pid_t pid_ = -1;
};

}  // namespace vantorel::site
