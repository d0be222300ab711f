#include "net/forum_client.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/cookie_header.h"
#include "net/curl_global.h"
#include "net/header_list.h"
#include "net/http_address.h"

namespace vantorel {
namespace {

constexpr char kAccept[] = "text/html, */*";

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::vector<std::string> jar_lines(CURL* easy) {
  curl_slist* raw = nullptr;
  std::vector<std::string> lines;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return lines;
  const CurlList list(raw, curl_slist_free_all);
  for (const curl_slist* p = list.get(); p; p = p->next) lines.emplace_back(p->data);
  return lines;
}

// Curl would write its own Cookie line ahead of ours, so the jar is emptied while a request
// runs and put back afterwards. The engine still reads the reply's Set-Cookie lines into the
// empty jar; adding those after the earlier cookies lets curl's own rules replace a cookie of
// the same name, domain and path, and drop one the reply expired.
class JarAside {
 public:
  explicit JarAside(CURL* easy) : easy_(easy), kept_(jar_lines(easy)) {
    curl_easy_setopt(easy_, CURLOPT_COOKIELIST, "ALL");
  }
  ~JarAside() {
    try {
      const std::vector<std::string> fresh = jar_lines(easy_);
      curl_easy_setopt(easy_, CURLOPT_COOKIELIST, "ALL");
      for (const std::string& line : kept_) {
        curl_easy_setopt(easy_, CURLOPT_COOKIELIST, line.c_str());
      }
      for (const std::string& line : fresh) {
        curl_easy_setopt(easy_, CURLOPT_COOKIELIST, line.c_str());
      }
    } catch (...) {
      // Cookies that cannot be put back are lost, like a failed post.
    }
  }
  JarAside(const JarAside&) = delete;
  JarAside& operator=(const JarAside&) = delete;

  const std::vector<std::string>& kept() const { return kept_; }

 private:
  CURL* easy_;
  std::vector<std::string> kept_;
};

}  // namespace

struct ForumClient::Reply {
  bool arrived = false;  // a whole reply was read
  long status = 0;
  std::optional<std::string> location;
};

ForumClient::ForumClient(ForumLimits limits) : limits_(limits) {
  curl_global_once();
  easy_ = curl_easy_init();
  if (!easy_) return;
  curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");  // the cookie engine on, reading no file
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy_, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  // Every request opens its own connection and closes it when done.
  curl_easy_setopt(easy_, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count()));
  curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.total.count()));
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, discard);
}

ForumClient::~ForumClient() {
  if (easy_) curl_easy_cleanup(easy_);
}

void ForumClient::post(const std::string& first_address, const std::string& body) noexcept {
  try {
    if (!easy_) return;
    std::string address = first_address;
    for (int made = 1;; ++made) {
      const Reply reply = post_once(address, body);
      if (!reply.arrived) return;
      const bool redirect =
          reply.location || (reply.status >= 300 && reply.status <= 399 && reply.status != 304);
      // A 2xx ends the post as done, any other status as failed; neither is reported.
      if (!redirect) return;
      // After the fifteenth request the last reply stands.
      if (made == kMaxRequests || !reply.location) return;
      std::optional<std::string> next = resolve_location(address, *reply.location);
      if (!next) return;
      address = std::move(*next);
    }
  } catch (...) {
    // A failed post leaves no trace.
  }
}

ForumClient::Reply ForumClient::post_once(const std::string& address, const std::string& body) {
  Reply reply;
  const std::optional<HttpTarget> target = http_target(address);
  if (!target) return reply;

  JarAside jar(easy_);
  const std::string cookies =
      cookie_header(jar.kept(), target->cookie_host, target->path, std::time(nullptr));
  // Our Host line goes out where it stands (see header_list). "Expect:", a name without a
  // value, keeps curl from adding that header.
  std::vector<std::string> lines = {
      "Expect:",
      "Connection: keep-alive",
      "Content-Type: application/x-www-form-urlencoded",
      "Content-Length: " + std::to_string(body.size()),
      "Host: " + target->host_header,
      std::string("Accept: ") + kAccept,
      std::string("User-Agent: ") + kCommunityUserAgent,
  };
  if (!cookies.empty()) lines.push_back("Cookie: " + cookies);
  const CurlList headers = header_list(lines);

  curl_easy_setopt(easy_, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  const CURLcode result = curl_easy_perform(easy_);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
  if (result != CURLE_OK) return reply;

  reply.arrived = true;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_header* location = nullptr;
  if (curl_easy_header(easy_, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK) {
    reply.location = location->value;
  }
  return reply;
}

}  // namespace vantorel
