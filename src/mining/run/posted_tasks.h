// The tasks a crawl driver's network threads post to an owner that has no event loop of its own
// (the CLI's commands): kept in order, and run on the owner's thread when it asks, at once or
// after waiting for one to come.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vantorel {

class PostedTasks {
 public:
  // Any thread.
  void post(std::function<void()> task) {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }
  // A `CrawlRun::Post` that posts here.
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> task) { post(std::move(task)); };
  }
  // Runs the tasks that have come, without waiting.
  void run_ready() { run_until(std::chrono::steady_clock::now()); }
  // Runs the tasks that came, after waiting until one comes or `deadline` passes.
  void run_until(std::chrono::steady_clock::time_point deadline) {
    std::deque<std::function<void()>> ready;
    {
      std::unique_lock lock(mutex_);
      ready_.wait_until(lock, deadline, [&] { return !tasks_.empty(); });
      ready.swap(tasks_);
    }
    for (auto& task : ready) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace vantorel
