// The pace of requests to one host: a request may start only once the gap since the last start
// to its host (host and port) has passed, so a crawl, or several crawls sharing one pool, never
// ask one host faster than that. Hosts are paced apart: one never waits for another.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace vantorel {

// The host a request to `url` is paced by: "host:port", the host lower-cased and without a
// trailing dot, the port the scheme's default when none is written. Empty for an address that
// does not parse, which is then not paced.
std::string pace_key(const std::string& url);

class HostPace {
 public:
  using Clock = std::chrono::steady_clock;

  // A gap of zero or less paces nothing.
  explicit HostPace(Clock::duration gap) : gap_(gap) {}

  Clock::duration gap() const { return gap_; }

  // Whether a request to `host` may start at `now`; when it may, `now` is noted as its host's
  // last start. An empty host always may.
  bool try_start(const std::string& host, Clock::time_point now);

  // The earliest time from `now` on that a request to `host` may start.
  Clock::time_point next_start(const std::string& host, Clock::time_point now) const;

  // Hosts whose last start is still within the gap.
  std::size_t hosts_noted() const { return last_.size(); }

 private:
  // Forgets the hosts whose gap has passed, so a crawl over many hosts keeps no table of them.
  void forget_passed(Clock::time_point now);

  Clock::duration gap_;
  std::unordered_map<std::string, Clock::time_point> last_;
  std::size_t forget_at_ = 64;
};

}  // namespace vantorel
