// Search requests: one network thread runs a curl multi handle for every GET. `gotourl`
// enqueues and returns at once; a finished body of at least one byte is handed to the
// delivery callback (on the network thread) with its request; a failure hands over nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/myhttpget.h"

namespace vantorel {

struct GetLimits {
  long connect_seconds = 15;
  long low_speed_bytes = 100;   // fewer bytes per second than this ...
  long low_speed_seconds = 30;  // ... for this long ends the transfer
  std::size_t max_body = 16u << 20;
  long max_redirects = 15;
};

inline constexpr const char* kSearchUserAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)";

class GetPool {
 public:
  using Delivery = std::function<void(Tmyhttpget request, std::string body)>;

  explicit GetPool(Delivery deliver, GetLimits limits = {});
  // Abandons the requests still in flight: their pages are never delivered.
  ~GetPool();
  GetPool(const GetPool&) = delete;
  GetPool& operator=(const GetPool&) = delete;

  // Starts one request and returns at once. Never fails towards the caller.
  void gotourl(Tmyhttpget request) noexcept;

  // Requests started and not yet ended (delivered or failed).
  std::size_t in_flight() const { return in_flight_.load(); }

 private:
  void run();

  struct Shared;
  std::shared_ptr<Shared> shared_;
  Delivery deliver_;
  GetLimits limits_;
  std::atomic<std::size_t> in_flight_{0};
  std::thread thread_;
};

}  // namespace vantorel
