// What vantorel-cli crawl tells on stderr as it goes: a progress line (rewritten in place on a
// terminal, a plain line every few seconds to a file or pipe), a line for each pause, and the
// closing summary.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mining/core/crawl.h"

namespace vantorel::cli {

class ProgressLine final : public CrawlObserver {
 public:
  ProgressLine();
  // The line, when it is due (or at once with `last`, which also ends it).
  void show(const Crawl& crawl, std::size_t in_flight, double elapsed, bool last = false);
  // The closing summary: why the crawl ended, its table and requests, the time it took and
  // where the table went (or empty when it was not written).
  void summary(const Crawl& crawl, const std::string& why, double elapsed,
               const std::string& written) const;

  // The service refused the crawl: why, once.
  void service_refuses(ServiceRefusal why) override;
  const std::optional<ServiceRefusal>& refused() const { return refused_; }
  void forget_refusal() { refused_.reset(); }
  // The browser's WebDriver session, told when the user is asked to pass a verification.
  std::function<std::string()> browser_session;
  // Says once per pause why the crawl pauses, and counts the pauses.
  void status_changed(const CrawlStatus& status) override;

 private:
  std::string line(const Crawl& crawl, std::size_t in_flight, double elapsed) const;

  bool terminal_;
  bool pausing_ = false;
  int pauses_ = 0;
  std::optional<ServiceRefusal> refused_;
  std::chrono::steady_clock::time_point shown_{};
};

}  // namespace vantorel::cli
