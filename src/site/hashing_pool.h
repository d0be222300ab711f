// A few threads for the work that waits on password hashing, fed by a bounded queue. The
// threads run at a lower priority than the connection thread, so that pages stay quick while
// they hash.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantorel::site {

class HashingPool {
 public:
  HashingPool(unsigned threads, std::size_t queue_max);
  ~HashingPool() { close(); }
  HashingPool(const HashingPool&) = delete;
  HashingPool& operator=(const HashingPool&) = delete;

  // Queues the job; false (and the job is dropped) when the queue is full or closed.
  bool submit(std::function<void()> job);

  // Takes no more jobs, runs every job still queued and joins the threads.
  void close();

 private:
  void run();

  const std::size_t queue_max_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantorel::site
