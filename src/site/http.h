// Requests and responses as the site's handlers see them, and the table of addresses that
// maps each to its handler. The HTTP library stays behind http_server.h.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::site {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string target;  // path and query as sent, byte for byte
  HeaderList headers;  // in the order sent
  std::string body;
  std::string remote_addr;

  // The first header of that name (case ignored), or the empty text.
  std::string get_header_value(std::string_view name) const;
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::string body;

  void set_header(std::string name, std::string value);
  void set_content(std::string content, std::string_view type);
};

using Handler = std::function<void(const Request&, Response&)>;

// Where a handler runs: on the connection thread, or, when it checks or hashes a password, on
// a hashing thread, so that pages never wait for a hash.
enum class Work { kQuick, kHashing };

// Form bodies of the browser's pages are small; the program's post sets its own limit.
inline constexpr std::size_t kFormBodyMaxBytes = 8 * 1024;

struct Route {
  std::string method;
  std::string path;
  Work work = Work::kQuick;
  std::size_t body_max_bytes = kFormBodyMaxBytes;
  Handler handler;
};

class Router {
 public:
  void get(std::string path, Handler handler, Work work = Work::kQuick);
  void post(std::string path, Handler handler, Work work = Work::kQuick,
            std::size_t body_max_bytes = kFormBodyMaxBytes);

  // The route for the method (HEAD as GET) and the exact path, or nullptr.
  const Route* find(std::string_view method, std::string_view path) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace vantorel::site
