// Results pages through a real browser: Chromium, driven over WebDriver by chromedriver, loads
// each page in its tab, and the tab's document (UTF-8 text) is the answer, handed on as the
// pool's answers are. One page at a time, on a thread of its own (every WebDriver command
// blocks); one browser session for the fetcher's life, with a profile folder of its own that
// keeps the service's cookies between crawls. With a visible window, a verification page is
// left to the user: the window comes forward, the fetcher tells so and watches the tab until
// it shows a page that is no verification page, which is then the answer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/file_lock.h"
#include "net/get_pool.h"

namespace vantorel {

class DriverProcess;
class WebDriverClient;

struct BrowserSetup {
  bool visible = false;   // a window on the display; else headless
  std::string baiduhost;  // the search host, whose verification pages the fetcher knows
  long page_seconds = GetLimits{}.total_seconds;  // a page not loaded by then has failed
};

// Why the browser cannot be used on this machine (a program missing, with the Debian package
// that brings it; a window asked for without a display), or nothing when it can.
std::optional<std::string> browser_unavailable(bool visible);

// Where the browser's profiles are: $XDG_STATE_HOME/vantorel/browser.
std::string browser_folder();

// The browser's flags besides the fixed ones: --no-sandbox only for root (Chromium refuses to
// run as root without it), then those of VANTOREL_BROWSER_FLAGS, one a line.
std::vector<std::string> browser_flags(bool visible, bool root, const char* extra);

class BrowserFetcher {
 public:
  struct Events {
    std::function<void(Fetched)> deliver;  // each answer, on the fetcher's thread
    // The service's cookies the browser holds, as cookies.txt lines, after each page.
    std::function<void(const std::vector<std::string>&)> cookies;
    // true: a verification page waits for the user in the window; false: it was passed.
    std::function<void(bool)> waiting;
    // The browser could not be started: why. Every request then fails.
    std::function<void(const std::string&)> failed;
  };

  // The browser starts on the fetcher's thread, before its first page.
  BrowserFetcher(BrowserSetup setup, Events events);
  // The browser quits (its session ended, so its profile is written whole) and every process
  // of it ends; a page being loaded is abandoned.
  ~BrowserFetcher();
  BrowserFetcher(const BrowserFetcher&) = delete;
  BrowserFetcher& operator=(const BrowserFetcher&) = delete;

  // Whether a page may be asked now: none is in hand.
  bool idle() const { return !busy_.load(); }
  // Asks for one page; false when one is in hand already (nothing is delivered then).
  bool load(std::uint64_t ticket, std::string url);
  // The browser processes' peak memory so far (their VmHWM, added up, sampled after each
  // page), in bytes.
  std::size_t peak_memory() const { return peak_.load(); }
  // The WebDriver address of the browser's session ("http://127.0.0.1:PORT/session/ID"),
  // empty until it has started: another WebDriver client may drive the same tab.
  std::string session_address() const;

 private:
  struct Page {
    std::uint64_t ticket = 0;
    std::string url;
  };
  void run();
  bool start_browser();
  Fetched fetch(const Page& page);
  // The tab's address, document and HTTP status; false when the browser did not answer.
  bool read_tab(std::string& url, std::string& document, long& status);
  bool shows_verification(const std::string& url, const std::string& document) const;
  void copy_cookies();
  void sample_memory();

  BrowserSetup setup_;
  Events events_;
  std::optional<FileLock> profile_lock_;
  std::unique_ptr<DriverProcess> driver_;
  std::unique_ptr<WebDriverClient> client_;
  bool start_failed_ = false;
  std::atomic<bool> busy_{false};
  std::atomic<std::size_t> peak_{0};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Page> next_;
  bool stopping_ = false;
  bool thread_done_ = false;
  std::string session_address_;
  std::thread thread_;
};

}  // namespace vantorel
