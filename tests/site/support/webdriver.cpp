/*
 * Drives a headless Chromium by sending JSON commands over HTTP to a chromedriver child process.
 * The constructor starts the driver, reads its port from the log, connects the HTTP client and
 * opens a session; the page methods then build paths on that session id and go through command,
 * which turns failures into exceptions. Elements are plain id strings that find returns and type,
 * click and text_of take. Call unavailable() before constructing, since the constructor takes both
 * programs as present.
 */
#include "site/support/webdriver.h"

#include <fcntl.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;

// The WebDriver protocol fixes this member name; find reads the element id from under it.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

// The program's full path when it is on PATH.
std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

using testing::Subprocess;

}  // namespace

std::optional<std::string> WebDriver::unavailable() {
  for (const char* program : {"chromium", "chromedriver"}) {
    if (!find_program(program)) {
      return std::string(program) +
             " is not installed (Debian packages chromium and chromium-driver; "
             "scripts/install-deps.sh installs them)";
    }
  }
  return std::nullopt;
}

WebDriver::WebDriver() {
  const std::string driver = *find_program("chromedriver");
  const std::string log = dir_ / "chromedriver.log";
  // Asked for port 0, chromedriver picks a port and then binds it for IPv4 and IPv6 in turn;
  // when another program holds the number on one of them it exits ("port not available").
  // Such a start is tried again; a driver that says nothing for 15 s is a failure.
  static const std::regex started(R"(started successfully on port (\d+))");
  int port = 0;
  // Port 0 doubles as "not started yet", so the loop ends as soon as a port has been read from the
  // log.
  for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
    driver_ = std::make_unique<testing::Subprocess>(
        driver, std::vector<std::string>{"--port=0"}, std::map<std::string, std::string>{},
        testing::Subprocess::Streams{"/dev/null", log, ""});
    for (const auto deadline = std::chrono::steady_clock::now() + 15s;
         std::chrono::steady_clock::now() < deadline;) {
      std::smatch match;
      const std::string text = Subprocess::slurp(log);
      if (std::regex_search(text, match, started)) {
        port = std::stoi(match[1]);
        break;
      }
      // Leaves port at 0, so the driver is stopped below and the next attempt starts another.
      if (text.find("port not available") != std::string::npos) break;
      std::this_thread::sleep_for(20ms);
    }
    if (port == 0) driver_->stop();
  }
  if (port == 0) throw std::runtime_error("chromedriver did not start: " + Subprocess::slurp(log));
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
  // Opening a page is answered after it has loaded, and starting the browser also takes time, so
  // the client must wait longer than for a plain request.
  client_->set_read_timeout(60, 0);

  const nlohmann::json capabilities = {
      {"capabilities",
       {{"alwaysMatch",
         {{"browserName", "chrome"},
          {"goog:chromeOptions",
           {{"binary", *find_program("chromium")},
            {"args",
             {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-default-apps", "--disable-domain-reliability",
              "--disable-client-side-phishing-detection", "--no-default-browser-check",
              "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--window-size=1024,768",
              "--user-data-dir=" + dir_ / "profile"}}}}}}}}};
  session_ = command("POST", "/session", capabilities).at("sessionId").get<std::string>();
}

WebDriver::~WebDriver() {
  if (!session_.empty()) {
    try {
      // The session is ended while chromedriver still runs, because the driver is what closes the
      // browser. An exception leaving a destructor would end the test program, hence the catch.
      command("DELETE", "/session/" + session_);
    } catch (...) {
      // The browser is gone already; chromedriver is stopped below either way.
    }
  }
  if (driver_) driver_->stop();
}

nlohmann::json WebDriver::command(const std::string& method, const std::string& path,
                                  const nlohmann::json& body) {
  // A WebDriver POST needs a JSON object even without parameters, as for click, so a null body is
  // sent as "{}". GET and DELETE ignore the payload.
  const std::string payload = body.is_null() ? "{}" : body.dump();
  httplib::Result result = method == "GET" ? client_->Get(path.c_str())
                           : method == "DELETE"
                               ? client_->Delete(path.c_str())
                               : client_->Post(path.c_str(), payload, "application/json");
  // This covers a failed connection or a timeout; an error that chromedriver reports arrives as a
  // status other than 200 below.
  if (!result) throw std::runtime_error("no answer from chromedriver for " + path);
  const nlohmann::json reply = nlohmann::json::parse(result->body);
  if (result->status != 200) {
    throw std::runtime_error("WebDriver " + method + " " + path + ": " + result->body);
  }
  // WebDriver wraps each result in "value", which is null for commands that return nothing, such
  // as open and click.
  return reply.at("value");
}

void WebDriver::open(const std::string& url) {
  command("POST", "/session/" + session_ + "/url", {{"url", url}});
}

std::string WebDriver::title() {
  return command("GET", "/session/" + session_ + "/title").get<std::string>();
}

std::string WebDriver::current_url() {
  return command("GET", "/session/" + session_ + "/url").get<std::string>();
}

namespace {

template <typename Read>
std::string wait_for(Read read, const std::string& expected) {
  // Reading once before the loop means a page that is already right costs no delay. On a timeout
  // the last value is returned, not thrown, so the test's comparison can show what the browser
  // had.
  std::string seen = read();
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       seen != expected && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    seen = read();
  }
  return seen;
}

}  // namespace

std::string WebDriver::wait_for_title(const std::string& expected) {
  return wait_for([this] { return title(); }, expected);
}

std::string WebDriver::wait_for_url(const std::string& expected) {
  return wait_for([this] { return current_url(); }, expected);
}

// The browser writes this out from its current document, so it can differ from the bytes sent, and
// a GBK page comes back as UTF-8.
std::string WebDriver::page_source() {
  return command("GET", "/session/" + session_ + "/source").get<std::string>();
}

// Does not wait: when nothing matches, command throws. An id belongs to the page it was found on,
// so find the element again after a new page loads.
std::string WebDriver::find(const std::string& css) {
  return command("POST", "/session/" + session_ + "/element",
                 {{"using", "css selector"}, {"value", css}})
      .at(kElementKey)
      .get<std::string>();
}

// The keys are added to what the field already holds. The text must be UTF-8, or building the JSON
// body throws.
void WebDriver::type(const std::string& element, const std::string& text) {
  command("POST", "/session/" + session_ + "/element/" + element + "/value", {{"text", text}});
}

void WebDriver::click(const std::string& element) {
  command("POST", "/session/" + session_ + "/element/" + element + "/click");
}

// Gives the text as rendered, so hidden parts are missing from it, unlike in page_source.
std::string WebDriver::text_of(const std::string& element) {
  return command("GET", "/session/" + session_ + "/element/" + element + "/text")
      .get<std::string>();
}

}  // namespace vantorel::site_test
