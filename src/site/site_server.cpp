#include "site/site_server.h"

#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "app/core/sodium_init.h"
#include "site/layout.h"
#include "site/passwords.h"
#include "site/request_log.h"
#include "site/routes.h"

namespace vantorel::site {
namespace {

// Large enough for the program's post (its own limit is checked by its handler).
constexpr std::size_t kRequestBodyMaxBytes = 1024 * 1024;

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

// Waits for SIGINT or SIGTERM on its own thread (the signals are blocked in every other one)
// and stops the server; keeps asking until the server has really stopped, since a signal
// can arrive before it has started listening.
class StopOnSignal {
 public:
  explicit StopOnSignal(httplib::Server& server) : server_(server) {
    thread_ = std::thread([this] { run(); });
  }
  ~StopOnSignal() {
    finished_ = true;
    thread_.join();
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  void run() {
    const sigset_t set = stop_signals();
    const timespec tick{0, 100'000'000};
    bool stopping = false;
    while (!finished_) {
      if (!stopping && sigtimedwait(&set, nullptr, &tick) > 0) {
        log_line("vantorel-site: stopping");
        stopping = true;
      }
      if (stopping) {
        server_.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  httplib::Server& server_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

void configure(httplib::Server& server) {
  server.set_payload_max_length(kRequestBodyMaxBytes);
  server.set_read_timeout(10, 0);
  server.set_write_timeout(10, 0);
  // One listener per address: the library's default would let a second site share the port.
  server.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  server.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
       "frame-ancestors 'none'; base-uri 'none'"},
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    log_line(request_log_line(req, res));
  });
  using Answer = httplib::Server::HandlerResponse;
  const httplib::Server::HandlerWithResponse error_page = [](const httplib::Request&,
                                                             httplib::Response& res) {
    if (!res.body.empty()) return Answer::Unhandled;
    const bool missing = res.status == 404;
    send_html(res, res.status,
              render_message_page(missing ? "未找到" : "请求无效",
                                  missing ? "页面不存在。" : "无法处理这个请求。", std::nullopt));
    return Answer::Handled;
  };
  server.set_error_handler(error_page);
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          log_line(std::string("vantorel-site: error: ") + e.what());
        } catch (...) {
          log_line("vantorel-site: error of unknown kind");
        }
        send_html(res, 500, render_message_page("出错了", "服务器内部错误。", std::nullopt));
      });
}

std::string display_address(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

int serve(const ServeOptions& options) {
  // Before any thread exists, so that every thread inherits the blocked signals.
  const sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ensure_sodium();
  Store store(options.db_path);
  SiteContext context{store, {options.host, options.port}};

  httplib::Server server;
  configure(server);
  add_signin_routes(server, context);
  add_send_post_route(server, context);
  add_forum_routes(server, context);
  add_register_routes(server, context);
  add_logging_routes(server, context);
  add_member_routes(server, context);

  if (options.port == 0) {
    context.address.port = server.bind_to_any_port(options.host);
    if (context.address.port < 0) context.address.port = 0;
  } else if (!server.bind_to_port(options.host, options.port)) {
    context.address.port = 0;
  }
  if (context.address.port == 0) {
    std::fprintf(stderr, "vantorel-site: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  log_line("vantorel-site: listening on " + display_address(options.host, context.address.port) +
           " with the database " + options.db_path);
  {
    StopOnSignal stop(server);
    server.listen_after_bind();
  }
  log_line("vantorel-site: stopped");
  return 0;
}

}  // namespace vantorel::site
