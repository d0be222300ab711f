// Headless Chromium driven over the WebDriver protocol through chromedriver, both from
// Debian's chromium and chromium-driver packages. Only loopback addresses are reachable from
// the browser: every other host name resolves to nothing.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "site/support/site_process.h"

namespace httplib {
class Client;
}

namespace vantorel::site_test {

class WebDriver {
 public:
  // Why the browser cannot run here (a program missing), or nothing when it can.
  static std::optional<std::string> unavailable();

  // Starts chromedriver on a free port and opens a headless browser session.
  WebDriver();
  // Ends the session (the browser quits) and stops chromedriver.
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  void open(const std::string& url);
  std::string title();
  std::string current_url();
  // A click on a submit button may return before the next page has loaded: these wait (up to
  // ten seconds) until the title or address is the one expected, and return the last seen.
  std::string wait_for_title(const std::string& expected);
  std::string wait_for_url(const std::string& expected);
  std::string page_source();

  // The element that the CSS selector finds first (its WebDriver id).
  std::string find(const std::string& css);
  void type(const std::string& element, const std::string& text);
  void click(const std::string& element);
  std::string text_of(const std::string& element);

 private:
  nlohmann::json command(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr);

  TempDir dir_;
  std::unique_ptr<testing::Subprocess> driver_;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
};

}  // namespace vantorel::site_test
