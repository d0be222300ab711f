/*
 * Runs jobs in the order queued on a fixed set of threads. submit, run and close share the queue
 * and the stopping flag under one mutex, while the jobs themselves run outside it.
 */
#include "site/hashing_pool.h"

namespace vantorel::site {

HashingPool::HashingPool(unsigned threads, std::size_t queue_max,
                         std::function<void()> prepare_thread)
    : queue_max_(queue_max), prepare_thread_(std::move(prepare_thread)) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

void HashingPool::close() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) {
    // Lets close be called again, as the destructor does after an explicit call.
    if (thread.joinable()) thread.join();
  }
}

bool HashingPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || queue_.size() >= queue_max_) return false;
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void HashingPool::run() {
  if (prepare_thread_) prepare_thread_();
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping; jobs queued before close are still run.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

}  // namespace vantorel::site
