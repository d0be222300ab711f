#include "net/webdriver_client.h"

#include <curl/curl.h>

#include <utility>

#include "net/capped_body.h"
#include "net/curl_global.h"
#include "net/header_list.h"

namespace vantorel {
namespace {

// A results page's document is a few MiB at most; more than this is no WebDriver answer.
constexpr std::size_t kReplyLimit = 64u << 20;
// The standard's key of an element reference.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

}  // namespace

struct WebDriverClient::Handle {
  CURL* easy = nullptr;
  ~Handle() {
    if (easy) curl_easy_cleanup(easy);
  }
};

WebDriverClient::WebDriverClient(int port)
    : handle_(std::make_unique<Handle>()), base_("http://127.0.0.1:" + std::to_string(port)) {
  curl_global_once();
  handle_->easy = curl_easy_init();
}

WebDriverClient::~WebDriverClient() = default;

WebDriverReply WebDriverClient::command(const std::string& method, const std::string& path,
                                        const nlohmann::json& body, long seconds) {
  WebDriverReply reply;
  CURL* e = handle_->easy;
  if (!e) {
    reply.error = "no transfer handle";
    return reply;
  }
  try {
    curl_easy_reset(e);
    const std::string url = base_ + path;
    const std::string payload = body.is_null() ? "{}" : body.dump();
    const CurlList headers = header_list({"Expect:", "Content-Type: application/json"});
    CappedBody answer{kReplyLimit, {}};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // the server is on this machine
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect_capped);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, seconds * 1000L);
    if (method == "POST") {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, payload.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    } else if (method == "DELETE") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    const CURLcode code = curl_easy_perform(e);
    if (code != CURLE_OK) {
      reply.error = curl_easy_strerror(code);
      return reply;
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.http_status);
    nlohmann::json parsed = nlohmann::json::parse(answer.bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value")) {
      reply.error = "not a WebDriver answer";
      return reply;
    }
    reply.value = std::move(parsed["value"]);
    reply.ok = reply.http_status == 200;
    if (!reply.ok) {
      const auto& v = reply.value;
      reply.error = v.is_object() && v.contains("error") && v["error"].is_string()
                        ? v["error"].get<std::string>()
                        : "HTTP " + std::to_string(reply.http_status);
      if (v.is_object() && v.contains("message") && v["message"].is_string()) {
        reply.error += ": " + v["message"].get<std::string>().substr(0, 300);
      }
    }
  } catch (const std::exception& ex) {
    reply.ok = false;
    reply.error = ex.what();
  }
  return reply;
}

WebDriverReply WebDriverClient::new_session(const nlohmann::json& capabilities, long seconds) {
  WebDriverReply reply = command("POST", "/session", {{"capabilities", capabilities}}, seconds);
  if (reply.ok && reply.value.is_object() && reply.value.contains("sessionId") &&
      reply.value["sessionId"].is_string()) {
    session_ = reply.value["sessionId"].get<std::string>();
  } else if (reply.ok) {
    reply.ok = false;
    reply.error = "no session in the answer";
  }
  return reply;
}

WebDriverReply WebDriverClient::end_session(long seconds) {
  if (session_.empty()) return {};
  WebDriverReply reply = command("DELETE", session_path(), nullptr, seconds);
  session_.clear();
  return reply;
}

WebDriverReply WebDriverClient::navigate_to(const std::string& url, long seconds) {
  return command("POST", session_path() + "/url", {{"url", url}}, seconds);
}

WebDriverReply WebDriverClient::current_url() { return command("GET", session_path() + "/url"); }

WebDriverReply WebDriverClient::title() { return command("GET", session_path() + "/title"); }

WebDriverReply WebDriverClient::execute_script(const std::string& script,
                                               const nlohmann::json& args) {
  return command("POST", session_path() + "/execute/sync",
                 {{"script", script}, {"args", args.is_null() ? nlohmann::json::array() : args}});
}

WebDriverReply WebDriverClient::all_cookies() { return command("GET", session_path() + "/cookie"); }

WebDriverReply WebDriverClient::set_timeouts(const nlohmann::json& timeouts) {
  return command("POST", session_path() + "/timeouts", timeouts);
}

WebDriverReply WebDriverClient::maximize_window() {
  return command("POST", session_path() + "/window/maximize");
}

WebDriverReply WebDriverClient::find_element(const std::string& css) {
  return command("POST", session_path() + "/element", {{"using", "css selector"}, {"value", css}});
}

WebDriverReply WebDriverClient::element_click(const std::string& element) {
  return command("POST", session_path() + "/element/" + element + "/click");
}

std::string WebDriverClient::element_id(const nlohmann::json& value) {
  if (value.is_object() && value.contains(kElementKey) && value[kElementKey].is_string()) {
    return value[kElementKey].get<std::string>();
  }
  return {};
}

}  // namespace vantorel
