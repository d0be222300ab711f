/*
 * Loads pages through one Chromium session on a worker thread. load() puts a page in next_ and
 * wakes run(), which has fetch() produce the answer, delivers it and waits again; the first page
 * starts the browser and later ones reuse it. mutex_ guards next_, stopping_, thread_done_ and
 * session_address_, while busy_ and peak_ are atomics read without it. The destructor raises
 * stopping_, gives the thread a limited time to end the session, and joins it before the driver is
 * stopped.
 */
#include "mining/run/browser_fetcher.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/core/xdg_folder.h"
#include "mining/core/blocked_page.h"
#include "mining/core/page_reader.h"
#include "net/driver_process.h"
#include "net/webdriver_client.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

// How often the tab is looked at while the user passes a verification.
constexpr auto kWatchEvery = 300ms;
// How long the browser has to quit before its processes are killed.
constexpr auto kQuitWait = 5s;
// Profiles that crawls running at once may hold.
constexpr int kProfiles = 9;

// The tab's address, document and the status of the answer it shows.
constexpr const char* kReadTab =
    "const n = performance.getEntriesByType('navigation')[0];"
    "return [location.href, document.documentElement ? document.documentElement.outerHTML : '',"
    " n && n.responseStatus ? n.responseStatus : 0];";

// A cookie without an expiry gets 0, which the format reads as a session cookie. An HttpOnly
// cookie a=b of ".example.com" with no other fields becomes "#HttpOnly_.example.com", TRUE, "/",
// FALSE, 0, "a", "b", joined by tabs.
std::string cookie_line(const nlohmann::json& c) {
  // A cookies.txt line: domain, subdomains, path, secure, expiry, name, value; HttpOnly ones
  // marked as curl marks them.
  const std::string domain = c.value("domain", "");
  // A leading dot means that the cookie is also sent to subdomains, so this field has to agree
  // with the domain field before it.
  const bool subdomains = domain.starts_with('.');
  const long long expiry =
      c.contains("expiry") && c["expiry"].is_number() ? c["expiry"].get<long long>() : 0;
  std::string line = c.value("httpOnly", false) ? "#HttpOnly_" : "";
  line += domain + '\t' + (subdomains ? "TRUE" : "FALSE") + '\t' + c.value("path", "/") + '\t' +
          (c.value("secure", false) ? "TRUE" : "FALSE") + '\t' + std::to_string(expiry) + '\t' +
          c.value("name", "") + '\t' + c.value("value", "");
  return line;
}

}  // namespace

std::optional<std::string> browser_unavailable(bool visible) {
  if (!find_on_path("chromium")) {
    return "chromium is not installed (install the Debian package chromium)";
  }
  if (!find_on_path("chromedriver")) {
    return "chromedriver is not installed (install the Debian package chromium-driver)";
  }
  if (visible) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display, and either X11 or Wayland is enough.
    if ((!x || !*x) && (!wayland || !*wayland)) {
      return "a visible browser needs a display (DISPLAY is not set)";
    }
  }
  return std::nullopt;
}

std::string browser_folder() {
  return (xdg_folder("XDG_STATE_HOME", ".local/state") / "vantorel" / "browser").string();
}

std::vector<std::string> browser_flags(bool visible, bool root, const char* extra) {
  std::vector<std::string> flags = {
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-client-side-phishing-detection",
      "--disable-breakpad",
      "--password-store=basic",
      "--lang=zh-CN",
      "--window-size=1280,900",
  };
  if (!visible) flags.push_back("--headless");
  if (root) flags.push_back("--no-sandbox");
  // A null extra, as getenv gives for an unset variable, is read as empty text. Splitting only at
  // line ends keeps a flag with spaces whole; "--a", a blank line and "--b" add two flags.
  std::istringstream lines(extra ? extra : "");
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) flags.push_back(line);
  }
  return flags;
}

// The thread starts inside the initialiser list, so thread_ must stay the last member: run() uses
// the mutex, the condition and the flags at once, and they have to be built by then.
BrowserFetcher::BrowserFetcher(BrowserSetup setup, Events events)
    : setup_(std::move(setup)), events_(std::move(events)), thread_([this] { run(); }) {}

BrowserFetcher::~BrowserFetcher() {
  std::unique_lock lock(mutex_);
  // Set under the lock, so the thread cannot test the flag and then fall asleep past the
  // notification.
  stopping_ = true;
  wake_.notify_all();
  // The thread ends the session itself once the page in hand is done (the browser quits and
  // writes its profile); a page that takes longer is cut short by killing the browser.
  const bool ended = wake_.wait_for(lock, kQuitWait, [this] { return thread_done_; });
  lock.unlock();
  // Killing the browser makes a blocked WebDriver command return, so that the join below can
  // finish. The lock is released first because the thread needs it on its way out.
  if (!ended && driver_) driver_->kill_now();
  thread_.join();
  if (driver_) driver_->stop();
}

bool BrowserFetcher::load(std::uint64_t ticket, std::string url) {
  std::lock_guard lock(mutex_);
  // busy_ is tested and set under the lock, so of two callers at once only one gets its page in.
  // It stays set from here until the page has been fetched, not merely taken from next_.
  if (busy_.load() || stopping_) return false;
  busy_ = true;
  next_ = Page{ticket, std::move(url)};
  wake_.notify_all();
  return true;
}

std::string BrowserFetcher::session_address() const {
  std::lock_guard lock(mutex_);
  return session_address_;
}

void BrowserFetcher::run() {
  for (;;) {
    Page page;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || next_; });
      // Stopping wins over a page still queued: that page is dropped and nothing is delivered for
      // it.
      if (stopping_) break;
      page = std::move(*next_);
      next_.reset();
    }
    Fetched answer = fetch(page);
    answer.ticket = page.ticket;
    // Cleared before the delivery, and with mutex_ not held, so the deliver handler may itself
    // call load() for the next page.
    busy_ = false;
    if (events_.deliver) events_.deliver(std::move(answer));
  }
  // The session ends before thread_done_ is set, so the destructor's wait covers the browser's
  // quitting too.
  if (client_) client_->end_session();
  std::lock_guard lock(mutex_);
  thread_done_ = true;
  wake_.notify_all();
}

bool BrowserFetcher::start_browser() {
  if (client_) return true;
  if (start_failed_) return false;
  // Assumed failed until the session is up, so every early return below leaves it set. The failed
  // event is then told once, and later pages fail at the check above without another attempt.
  start_failed_ = true;
  auto fail = [this](const std::string& why) {
    if (events_.failed) events_.failed(why);
    return false;
  };
  if (const std::optional<std::string> missing = browser_unavailable(setup_.visible)) {
    return fail(*missing);
  }
  // The first profile no other crawl holds, the user's alone.
  const std::filesystem::path folder = browser_folder();
  if (const std::optional<std::string> problem = make_private_folder(folder)) return fail(*problem);
  std::filesystem::path profile;
  try {
    // Tries "profile", then "profile-2" up to "profile-9", and stops at the first lock it gets.
    // The lock file lies beside the profile folder, and profile_lock_ holds it for as long as the
    // fetcher lives.
    for (int i = 1; i <= kProfiles && !profile_lock_; ++i) {
      const std::string name = i == 1 ? "profile" : "profile-" + std::to_string(i);
      profile_lock_ = FileLock::try_take((folder / (name + ".lock")).string());
      if (profile_lock_) profile = folder / name;
    }
  } catch (const FileError& e) {
    return fail(e.what());
  }
  if (!profile_lock_) return fail("every browser profile is in use by another crawl");
  if (const std::optional<std::string> problem = make_private_folder(profile)) {
    return fail(*problem);
  }

  driver_ = std::make_unique<DriverProcess>();
  const std::string log = profile.string() + "-chromedriver.log";
  if (const std::optional<std::string> problem =
          driver_->start(*find_on_path("chromedriver"), {}, log)) {
    return fail(*problem);
  }
  client_ = std::make_unique<WebDriverClient>(driver_->port());
  std::vector<std::string> flags =
      browser_flags(setup_.visible, ::geteuid() == 0, std::getenv("VANTOREL_BROWSER_FLAGS"));
  flags.push_back("--user-data-dir=" + profile.string());
  const nlohmann::json capabilities = {
      {"alwaysMatch",
       {{"browserName", "chrome"},
        {"pageLoadStrategy", "normal"},
        {"goog:chromeOptions", {{"binary", *find_on_path("chromium")}, {"args", flags}}}}}};
  const WebDriverReply session = client_->new_session(capabilities);
  if (!session.ok) {
    // client_ stands for a running session in the check at the top and in run(), so it must not
    // outlive a failed start.
    client_.reset();
    driver_->stop();
    return fail("the browser did not start: " + session.error);
  }
  // WebDriver counts timeouts in milliseconds: a limit of 30 seconds is sent as 30000.
  client_->set_timeouts({{"pageLoad", setup_.page_seconds * 1000}, {"script", 30000}});
  start_failed_ = false;
  std::lock_guard lock(mutex_);
  session_address_ =
      "http://127.0.0.1:" + std::to_string(driver_->port()) + "/session/" + client_->session();
  return true;
}

bool BrowserFetcher::read_tab(std::string& url, std::string& document, long& status) {
  const WebDriverReply tab = client_->execute_script(kReadTab);
  // The script's answer is checked whole before anything is written, so on false the caller's
  // three values are as they were.
  if (!tab.ok || !tab.value.is_array() || tab.value.size() != 3 || !tab.value[0].is_string() ||
      !tab.value[1].is_string() || !tab.value[2].is_number()) {
    return false;
  }
  url = tab.value[0].get<std::string>();
  document = tab.value[1].get<std::string>();
  status = tab.value[2].get<long>();
  return true;
}

bool BrowserFetcher::shows_verification(const std::string& url, const std::string& document) const {
  return is_verification_address(url, setup_.baiduhost) ||
         is_verification_page(normalise_page(document));
}

Fetched BrowserFetcher::fetch(const Page& page) {
  Fetched answer;
  if (!start_browser()) return answer;
  // Past the page-load limit the server answers "timeout"; the transfer waits a little longer.
  if (!client_->navigate_to(page.url, setup_.page_seconds + 10).ok) return answer;
  std::string url;
  std::string document;
  long status = 0;
  if (!read_tab(url, document, status)) return answer;
  // Without a window nobody could pass the verification, so a headless browser hands that page on
  // like any other.
  if (setup_.visible && shows_verification(url, document)) {
    // The user passes it in the window; the crawl waits meanwhile, however long it takes.
    client_->maximize_window();
    if (events_.waiting) events_.waiting(true);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // Sleeps between looks at the tab, yet wakes at once when the destructor raises stopping_.
        if (wake_.wait_for(lock, kWatchEvery, [this] { return stopping_; })) break;
      }
      // A failed read or an empty document, as between two pages, counts as still waiting.
      if (read_tab(url, document, status) && !document.empty() &&
          !shows_verification(url, document)) {
        break;
      }
    }
    if (events_.waiting) events_.waiting(false);
    std::lock_guard lock(mutex_);
    // The loop ends both when the page is passed and when the fetcher stops; only the first has an
    // answer to give.
    if (stopping_) return answer;
  }
  // Done before the status is judged, so cookies set by a page that ends as an error are handed on
  // too.
  copy_cookies();
  sample_memory();
  // A navigation that was answered with no status (a page of the browser's own) is no page.
  answer.status = status;
  if (status < 200 || status > 299 || document.empty()) return answer;
  answer.ok = true;
  answer.body = std::move(document);
  answer.final_url = std::move(url);
  // The document is the browser's UTF-8 text, whatever charset the page came in.
  answer.content_type = "text/html; charset=utf-8";
  return answer;
}

void BrowserFetcher::copy_cookies() {
  // Without a listener the round trip to the browser is saved.
  if (!events_.cookies) return;
  const WebDriverReply reply = client_->all_cookies();
  if (!reply.ok || !reply.value.is_array()) return;
  std::vector<std::string> lines;
  for (const nlohmann::json& c : reply.value) {
    if (c.is_object() && c.contains("name") && c["name"].is_string())
      lines.push_back(cookie_line(c));
  }
  if (!lines.empty()) events_.cookies(lines);
}

void BrowserFetcher::sample_memory() {
  const std::size_t now = group_peak_memory(driver_->group());
  std::size_t seen = peak_.load();
  // Keeps the highest sample: with 300 stored, 350 replaces it and 280 ends the loop. A failed
  // exchange reloads seen, and the comparison is made again.
  while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
  }
}

}  // namespace vantorel
