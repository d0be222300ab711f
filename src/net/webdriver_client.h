// A client of a W3C WebDriver server (chromedriver) on this machine: each command is one
// blocking HTTP request with a JSON body, answered with {"value": ...}. Blocking: run it on a
// thread of its own. No exceptions leave it: a command answers ok or not, with the reason.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace vantorel {

struct WebDriverReply {
  bool ok = false;
  long http_status = 0;  // 0: no answer came
  nlohmann::json value;  // the answer's "value" (on an error: its "error" and "message")
  std::string error;     // why it failed: the WebDriver error code, or the transfer's
};

class WebDriverClient {
 public:
  // The server at http://127.0.0.1:port.
  explicit WebDriverClient(int port);
  ~WebDriverClient();
  WebDriverClient(const WebDriverClient&) = delete;
  WebDriverClient& operator=(const WebDriverClient&) = delete;

  // One command: `method` GET, POST or DELETE on `path` (from the server's root); a POST sends
  // `body` (an empty object when null). Waits at most `seconds`.
  WebDriverReply command(const std::string& method, const std::string& path,
                         const nlohmann::json& body = nullptr, long seconds = 30);

  // A new session with these capabilities ({"alwaysMatch": ...}); its commands follow.
  WebDriverReply new_session(const nlohmann::json& capabilities, long seconds = 60);
  bool has_session() const { return !session_.empty(); }
  const std::string& session() const { return session_; }
  // Drives a session made by another client of the same server.
  void attach(std::string session) { session_ = std::move(session); }
  // Ends the session: the browser quits.
  WebDriverReply end_session(long seconds = 10);

  // Commands of the session, by the standard's names.
  WebDriverReply navigate_to(const std::string& url, long seconds);
  WebDriverReply current_url();
  WebDriverReply title();
  WebDriverReply execute_script(const std::string& script, const nlohmann::json& args = nullptr);
  WebDriverReply all_cookies();
  WebDriverReply set_timeouts(const nlohmann::json& timeouts);
  WebDriverReply maximize_window();
  // The element the CSS selector finds first; its reference is in `value` as the standard's
  // element key holds it (element_id reads it).
  WebDriverReply find_element(const std::string& css);
  WebDriverReply element_click(const std::string& element);
  static std::string element_id(const nlohmann::json& value);

 private:
  std::string session_path() const { return "/session/" + session_; }
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string base_;
  std::string session_;
};

}  // namespace vantorel
