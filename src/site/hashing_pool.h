// A few threads for the work that waits on password hashing, fed by a bounded queue.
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
  // Each thread runs `prepare_thread` (when given) before its first job.
  HashingPool(unsigned threads, std::size_t queue_max, std::function<void()> prepare_thread = {});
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
  const std::function<void()> prepare_thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vantorel::site
