/*
 * Lets several receivers share one pool by renumbering their requests. gotourl files the
 * receiver's inbox and ticket under a ticket of the service's own; deliver takes that entry out
 * when the pool answers, restores the receiver's ticket and hands the answer over under the
 * inbox's lock. Pages of a receiver with an open browser skip the pool and the renumbering, and
 * reach the same inbox from the browser. Inboxes are held by shared pointer, so an answer that
 * comes after its receiver closed still finds a lock and an empty callback.
 */
#include "mining/run/fetch_service.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/core/atomic_file.h"
#include "app/core/xdg_folder.h"
#include "mining/core/blocked_page.h"

namespace vantorel {

RedirectRule search_redirects(std::string baiduhost) {
  RedirectRule rule;
  // The rule owns its copy of the host, since it is called long after this function returns.
  rule.other_host = [host = std::move(baiduhost)](std::string_view url) {
    return is_verification_address(url, host);
  };
  return rule;
}

namespace {

// More than any browser's jar for one site holds: a file larger than this is no cookie file.
constexpr std::size_t kCookieFileLimit = 4u << 20;

// Splits a cookie file into its cookie lines, without blank lines, comments or a trailing carriage
// return. "a\r\n\n# note\nb" gives "a" and "b"; the last line needs no newline.
std::vector<std::string> file_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.pop_back();
    // In this format "#HttpOnly_" begins a real cookie line, although "#" otherwise marks a
    // comment. Skipping it would lose the HttpOnly cookies.
    if (!line.empty() && (!line.starts_with('#') || line.starts_with("#HttpOnly_"))) {
      lines.push_back(std::move(line));
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string cookie_file_path() {
  return (xdg_folder("XDG_STATE_HOME", ".local/state") / "vantorel" / "cookies.txt").string();
}

// Where one receiver's answers go. The lock is held while an answer is handed over, so that
// closing waits for a hand-over under way.
struct FetchService::Inbox {
  std::mutex mutex;
  Receive receive;  // empty once closed
};

FetchService::FetchService(GetLimits limits, RedirectRule redirects, PoolThread thread,
                           std::string proxy)
    : pool_([this](Fetched fetched) { deliver(std::move(fetched)); }, limits, std::move(redirects),
            thread, std::move(proxy)) {}

FetchService::~FetchService() = default;

FetchService::Receiver FetchService::receiver(Receive receive) {
  auto inbox = std::make_shared<Inbox>();
  inbox->receive = std::move(receive);
  return Receiver(std::move(inbox));
}

void FetchService::load_cookies(const std::string& path) {
  std::string text;
  try {
    text = read_file(path, kCookieFileLimit);
  } catch (const FileError& e) {
    if (e.error() == ENOENT) return;
    throw;
  }
  pool_.add_cookies(file_lines(text));
}

void FetchService::save_cookies(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder, so there is nothing to make.
  if (!folder.empty()) {
    if (const std::optional<std::string> problem = make_private_folder(folder)) {
      throw FileError(*problem, 0, path);
    }
  }
  // Begins with "#", so file_lines drops it again on loading.
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const std::string& line : pool_.cookie_lines()) {
    text += line;
    text += '\n';
  }
  write_file_atomically(path, text, AtomicWrite{.new_file_mode = 0600, .kept_mode_mask = 0600});
}

CookieImport FetchService::import_cookies(const std::string& path, std::string_view baiduhost) {
  CookieImport found = read_browser_cookies(read_file(path, kCookieFileLimit), baiduhost);
  if (found.fault == CookieImportFault::none) pool_.add_cookies(found.lines);
  return found;
}

void FetchService::open_browser(Receiver& receiver, BrowserSetup setup, BrowserNotices notices) {
  // Done first, so a receiver has at most one browser, and its answers stop before another starts.
  close_browser(receiver);
  if (!receiver.inbox_) return;
  BrowserFetcher::Events events;
  // These answers already carry the receiver's own ticket, so they need no entry in `sent_`. The
  // inbox is captured, not the receiver, which may be moved while the browser is open.
  events.deliver = [inbox = receiver.inbox_](Fetched fetched) {
    std::lock_guard lock(inbox->mutex);
    if (inbox->receive) inbox->receive(std::move(fetched));
  };
  events.cookies = [this](const std::vector<std::string>& lines) { pool_.add_cookies(lines); };
  events.waiting = std::move(notices.waiting);
  events.failed = std::move(notices.failed);
  receiver.browser_ = std::make_unique<BrowserFetcher>(std::move(setup), std::move(events));
}

void FetchService::close_browser(Receiver& receiver) { receiver.browser_.reset(); }

bool FetchService::has_room(const Receiver& receiver) const {
  // Both must have room: the pages go to the browser, but the receiver's other requests still go
  // to the pool.
  return pool_.has_room() && (!receiver.browser_ || receiver.browser_->idle());
}

bool FetchService::gotourl(const Receiver& receiver, std::uint64_t ticket, std::string url,
                           RequestKind kind) noexcept {
  if (!receiver.inbox_) return false;
  if (receiver.browser_ && kind == RequestKind::page) {
    try {
      return receiver.browser_->load(ticket, std::move(url));
    } catch (...) {
      return false;
    }
  }
  std::uint64_t own = 0;
  try {
    std::lock_guard lock(mutex_);
    // Two receivers may both give ticket 7; filed here as 41 and 42, say, their answers stay
    // apart.
    own = next_ticket_++;
    sent_.emplace(own, Sent{receiver.inbox_, ticket});
  } catch (...) {
    return false;
  }
  // Filed before the pool sees it, so its answer always finds it.
  if (pool_.gotourl(own, std::move(url), kind)) return true;
  // A refused request gets no answer, so deliver would never take its entry out.
  std::lock_guard lock(mutex_);
  sent_.erase(own);
  return false;
}

void FetchService::deliver(Fetched fetched) {
  Sent sent;
  {
    // Released before the hand-over, so a slow receiver does not keep others from filing requests,
    // and a Receive that makes a request does not lock this mutex twice.
    std::lock_guard lock(mutex_);
    const auto it = sent_.find(fetched.ticket);
    if (it == sent_.end()) return;
    // This copy of the shared pointer keeps the inbox and its mutex alive through the hand-over,
    // even if the receiver is closed meanwhile.
    sent = std::move(it->second);
    sent_.erase(it);
  }
  fetched.ticket = sent.ticket;
  std::lock_guard lock(sent.inbox->mutex);
  // A closed receiver's answer is dropped here, and its hold with it.
  if (sent.inbox->receive) sent.inbox->receive(std::move(fetched));
}

FetchService::Receiver& FetchService::Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    // The old inbox must be emptied first: requests in flight still share it, and their answers
    // would go on reaching the old callback.
    close();
    inbox_ = std::move(other.inbox_);
    browser_ = std::move(other.browser_);
  }
  return *this;
}

void FetchService::Receiver::close() noexcept {
  // The browser's thread hands answers to the inbox: it ends first.
  browser_.reset();
  if (!inbox_) return;
  // Declared outside the lock's scope, so that the callback and whatever it captured are destroyed
  // after the mutex is released.
  Receive gone;
  {
    std::lock_guard lock(inbox_->mutex);
    gone = std::move(inbox_->receive);
    // A moved-from std::function is in an unspecified state; only this makes the emptiness test in
    // deliver reliable.
    inbox_->receive = nullptr;
  }
  inbox_.reset();
}

bool FetchService::has_cookie(std::string_view name) const {
  // A cookies.txt line: domain, subdomains, path, secure, expiry, name, value.
  for (const std::string& line : pool_.cookie_lines()) {
    std::size_t at = 0;
    // Passes five tabs, which leaves `at` on the first character of the sixth field, the name. A
    // line with fewer tabs ends with `at` at npos and is skipped.
    for (int field = 0; field < 5 && at != std::string::npos; ++field) {
      at = line.find('\t', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) continue;
    const std::size_t end = line.find('\t', at);
    // The whole field is compared, so "BAIDUID" does not match a cookie named "BAIDUID_BFESS".
    if (end != std::string::npos && std::string_view(line).substr(at, end - at) == name) {
      return true;
    }
  }
  return false;
}

}  // namespace vantorel
