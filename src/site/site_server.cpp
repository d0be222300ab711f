#include "site/site_server.h"

#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "app/core/sodium_init.h"
#include "site/hash_worker.h"
#include "site/http_helpers.h"
#include "site/http_server.h"
#include "site/layout.h"
#include "site/passwords.h"
#include "site/request_log.h"
#include "site/routes.h"
#include "site/socket_activation.h"

namespace vantorel::site {
namespace {

// Descriptors kept for the database, the log and the listener.
constexpr rlim_t kSpareDescriptors = 64;

std::mutex& log_mutex() {
  static std::mutex m;
  return m;
}

void log_line(const std::string& line) {
  std::lock_guard lock(log_mutex());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

struct ErrorText {
  int status;
  const char* title;
  const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {404, "未找到", "页面不存在。"},
    {413, "内容过长", "请求的内容过长。"},
    {431, "请求头过大", "请求头的行数或长度超过限制。"},
    {500, "出错了", "服务器内部错误。"},
    {503, "服务器繁忙", "服务器繁忙，请稍后再试。"},
};

// What every response gets before it leaves: a page for an error without one, the common
// headers, and its log line.
void finish(const Request& req, Response& res) {
  if (res.status >= 400 && res.body.empty()) {
    ErrorText shown{res.status, "请求无效", "无法处理这个请求。"};
    for (const ErrorText& e : kErrorTexts) {
      if (e.status == res.status) shown = e;
    }
    send_html(res, res.status, render_message_page(shown.title, shown.text, std::nullopt));
  }
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
  log_line(request_log_line(req, res));
}

// A listening socket on the address (port 0: one the system picks), or -1. One listener per
// address: no SO_REUSEPORT, so a second site cannot share the port.
int open_listener(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// The address the socket is bound to, numeric: the site's own address in its pages and checks.
SiteAddress bound_address(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  char host[NI_MAXHOST] = "";
  char port[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), size, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return {host, std::atoi(port)};
}

// Each open connection takes a descriptor: the soft limit goes up to the hard one, and the
// connection limit stays below what it allows.
unsigned connection_limit(unsigned wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::min(wanted, 1000u);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return wanted;
  const rlim_t usable = limit.rlim_cur > kSpareDescriptors ? limit.rlim_cur - kSpareDescriptors : 1;
  return static_cast<unsigned>(std::min<rlim_t>(wanted, usable));
}

std::string display_address(const std::string& host, int port) {
  return "http://" + host_and_port(host, port) + "/";
}

}  // namespace

int serve(const ServeOptions& options) {
  // Before any thread exists, so that every thread inherits the blocked signals and only the
  // wait below takes them.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ensure_sodium();
  // Forked while the process has a single thread: one per hashing thread.
  HttpLimits limits;
  std::vector<std::unique_ptr<HashWorker>> hash_workers;
  for (unsigned i = 0; i < limits.hashing_threads; ++i) {
    hash_workers.push_back(std::make_unique<HashWorker>());
  }
  std::atomic<std::size_t> next_worker{0};
  const auto prepare_hashing_thread = [&] {
    Store::mark_hashing_thread();
    HashWorker::use_for_this_thread(hash_workers[next_worker++].get());
  };

  Store store(options.db_path);
  SigninTickets tickets;
  SiteContext context{store, {options.host, options.port}, tickets};

  Router router;
  add_signin_routes(router, context);
  add_send_post_route(router, context);
  add_forum_routes(router, context);
  add_register_routes(router, context);
  add_logging_routes(router, context);
  add_member_routes(router, context);

  // Started on demand by its socket unit, the site serves the socket it is handed; otherwise
  // it opens its own on --listen.
  int listener = -1;
  try {
    listener = take_activated_listener();
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "vantorel-site: %s\n", e.what());
    return 1;
  }
  const bool activated = listener >= 0;
  if (!activated) listener = open_listener(options.host, options.port);
  if (listener < 0) {
    std::fprintf(stderr, "vantorel-site: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  // The address as --listen names it (a name stays a name, as browsers send it back), with
  // the port bound; a socket handed over is known by its numeric address alone.
  const SiteAddress bound = bound_address(listener);
  context.address.port = bound.port;
  if (activated && !bound.host.empty()) context.address.host = bound.host;

  limits.connections_max = connection_limit(options.connections_max);
  {
    HttpServer server(router, listener, limits, finish, log_line, prepare_hashing_thread);
    log_line("vantorel-site: listening on " +
             display_address(context.address.host, context.address.port) +
             (activated ? " (a socket handed over by the service manager)" : "") +
             " with the database " + options.db_path);
    int signal_number = 0;
    sigwait(&signals, &signal_number);
    log_line("vantorel-site: stopping");
  }
  log_line("vantorel-site: stopped");
  return 0;
}

}  // namespace vantorel::site
