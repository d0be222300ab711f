#include "site/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <thread>

#include "site/body_budget.h"
#include "site/connection_roster.h"
#include "site/form_decoding.h"
#include "site/hashing_pool.h"
#include "site/listen_address.h"

namespace vantorel::site {
namespace {

// Each connection's own memory, which it holds for as long as it is open: the largest header
// block allowed (8 KiB), the library's record of each of its lines and the reply's headers. A
// header block that outgrows it is refused by the library itself. The read buffer grows within
// it by small steps.
constexpr std::size_t kConnectionMemoryBytes = 16 * 1024;
constexpr std::size_t kReadBufferStepBytes = 1024;

// Room is made for new clients while this many connections are left below the limit, so that
// a burst of them is accepted before the ones closed to make room are gone.
unsigned connections_kept_free(unsigned connections_max) {
  return std::clamp(connections_max / 32, 1u, 256u);
}

struct Exchange {
  enum class Phase { kHeaders, kBody, kHashing, kAnswered };
  Phase phase = Phase::kHeaders;
  Request request;
  Response response;
  const Route* route = nullptr;
  std::size_t body_read = 0;
  std::size_t body_held = 0;  // taken from the bodies' budget
  bool too_long = false;
};

std::string peer_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  // For any other address family the zeroed buffer is untouched, so the result is the empty text.
  return text;
}

MHD_Result collect_header(void* cls, MHD_ValueKind, const char* name, const char* value) {
  // The library passes a null value for a header that has none, and a std::string cannot be built
  // from that.
  static_cast<HeaderList*>(cls)->emplace_back(name, value ? value : "");
  return MHD_YES;
}

}  // namespace

unsigned default_hashing_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Leaves one core for the connection thread, within 1 to 4: 8 cores give 4 threads, 3 give 2,
  // and an unknown count, reported as 0, gives 1.
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

struct HttpServer::Impl {
  Impl(const Router& r, const HttpLimits& l, Finish f, Log g, std::function<void()> prepare)
      : router(r),
        limits(l),
        finish(std::move(f)),
        log(std::move(g)),
        hashing(l.hashing_threads, l.hashing_queue_max, std::move(prepare)),
        bodies(l.bodies_held_max),
        roster(l.connections_max - connections_kept_free(l.connections_max)) {}

  const Router& router;
  const HttpLimits limits;
  const Finish finish;
  const Log log;
  HashingPool hashing;
  // Both on the connection thread only.
  BodyBudget bodies;
  ConnectionRoster roster;
  MHD_Daemon* daemon = nullptr;

  static ConnectionRoster::Entry* entry_of(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionRoster::Entry*>(info->socket_context) : nullptr;
  }

  // A new connection may push out the oldest idle one; closing its socket for both directions
  // lets the library see the end and close it on its next round.
  static void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                            MHD_ConnectionNotificationCode code) {
    Impl& self = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      ConnectionRoster::Entry* entry = self.roster.opened(info ? info->connect_fd : -1);
      *socket_context = entry;
      if (const std::optional<int> victim = self.roster.make_room(entry)) {
        shutdown(*victim, SHUT_RDWR);
      }
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *socket_context) {
      self.roster.closed(static_cast<ConnectionRoster::Entry*>(*socket_context));
      *socket_context = nullptr;
    }
  }

  // The raw request target, before the library takes its query apart.
  static void* on_uri(void* cls, const char* uri, MHD_Connection* connection) {
    if (ConnectionRoster::Entry* entry = entry_of(connection)) {
      static_cast<Impl*>(cls)->roster.request_started(entry);
    }
    auto* exchange = new Exchange;
    exchange->request.target = uri ? uri : "";
    return exchange;
  }

  static void on_completed(void* cls, MHD_Connection* connection, void** req_cls,
                           MHD_RequestTerminationCode) {
    Impl& self = *static_cast<Impl*>(cls);
    if (auto* exchange = static_cast<Exchange*>(*req_cls)) {
      self.bodies.give_back(exchange->body_held);
      delete exchange;
    }
    *req_cls = nullptr;
    if (ConnectionRoster::Entry* entry = entry_of(connection)) self.roster.request_done(entry);
  }

  static MHD_Result on_access(void* cls, MHD_Connection* connection, const char*,
                              const char* method, const char*, const char* upload,
                              std::size_t* upload_size, void** req_cls) {
    Impl& self = *static_cast<Impl*>(cls);
    auto* exchange = static_cast<Exchange*>(*req_cls);
    if (!exchange) return MHD_NO;
    switch (exchange->phase) {
      case Exchange::Phase::kHeaders:
        return self.start(*exchange, connection, method);
      case Exchange::Phase::kBody:
        if (*upload_size > 0) {
          // The size is saved because setting *upload_size to 0 is how the library learns that the
          // bytes were taken.
          const std::size_t size = *upload_size;
          *upload_size = 0;
          return self.take_body(*exchange, connection, upload, size);
        }
        // A call without bytes in this phase means that the body is complete.
        return self.dispatch(*exchange, connection);
      case Exchange::Phase::kHashing:
        // Reached after the connection is resumed, with the response already filled in.
        return self.send(*exchange, connection);
      case Exchange::Phase::kAnswered:
        *upload_size = 0;
        return MHD_YES;
    }
    return MHD_NO;
  }

  MHD_Result start(Exchange& exchange, MHD_Connection* connection, const char* method) {
    Request& request = exchange.request;
    request.method = method;
    request.remote_addr = peer_address(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request.headers);
    std::size_t header_bytes = 0;
    for (const auto& [name, value] : request.headers)
      header_bytes += name.size() + value.size() + 4;
    if (request.headers.size() > limits.header_lines_max || header_bytes > limits.header_bytes_max)
      return answer(exchange, connection, 431);

    const std::string length = request.get_header_value("Content-Length");
    std::uint64_t declared = 0;
    if (!length.empty()) std::from_chars(length.data(), length.data() + length.size(), declared);
    if (declared > limits.body_read_max) return answer(exchange, connection, 413);

    exchange.route = router.find(request.method, path_of(request.target));
    exchange.phase = Exchange::Phase::kBody;
    // A declared body that will be kept takes its room at once, so that the budget is spent
    // before any of it is read.
    if (declared > body_keep_max(exchange)) {
      exchange.too_long = true;
    } else if (declared > 0) {
      if (!hold_more(exchange, declared)) return answer_busy(exchange, connection);
      request.body.reserve(declared);
    }
    return MHD_YES;
  }

  static std::size_t body_keep_max(const Exchange& exchange) {
    return exchange.route ? exchange.route->body_max_bytes : 0;
  }

  bool hold_more(Exchange& exchange, std::size_t bytes) {
    if (!bodies.take(bytes)) return false;
    exchange.body_held += bytes;
    return true;
  }

  // Keeps the body up to the route's limit; reads on, without keeping, up to the server's.
  MHD_Result take_body(Exchange& exchange, MHD_Connection* connection, const char* data,
                       std::size_t size) {
    exchange.body_read += size;
    if (exchange.body_read > limits.body_read_max) return answer(exchange, connection, 413);
    if (exchange.too_long) return MHD_YES;
    std::string& body = exchange.request.body;
    if (body.size() + size > body_keep_max(exchange)) {
      exchange.too_long = true;
      std::string().swap(body);
      bodies.give_back(exchange.body_held);
      exchange.body_held = 0;
      return MHD_YES;
    }
    // A body sent in chunks, without a length, takes its room as it comes.
    if (body.size() + size > exchange.body_held &&
        !hold_more(exchange, body.size() + size - exchange.body_held)) {
      return answer_busy(exchange, connection);
    }
    body.append(data, size);
    return MHD_YES;
  }

  MHD_Result answer_busy(Exchange& exchange, MHD_Connection* connection) {
    exchange.response = Response{};
    exchange.response.status = 503;
    exchange.response.set_header("Retry-After", "5");
    return send(exchange, connection);
  }

  MHD_Result dispatch(Exchange& exchange, MHD_Connection* connection) {
    if (!exchange.route) return answer(exchange, connection, 404);
    if (exchange.too_long) return answer(exchange, connection, 413);
    if (exchange.route->work == Work::kQuick) {
      run(exchange);
      return send(exchange, connection);
    }
    // The connection waits, suspended, while a hashing thread runs the handler; the
    // connection thread goes on serving others.
    exchange.phase = Exchange::Phase::kHashing;
    if (ConnectionRoster::Entry* entry = entry_of(connection)) roster.answering(entry);
    MHD_suspend_connection(connection);
    const bool queued = hashing.submit([this, &exchange, connection] {
      run(exchange);
      MHD_resume_connection(connection);
    });
    if (!queued) {
      MHD_resume_connection(connection);
      exchange.response = Response{};
      exchange.response.status = 503;
      exchange.response.set_header("Retry-After", "5");
    }
    return MHD_YES;
  }

  // Keeps exceptions in: on a hashing thread one would end the process, and on the connection
  // thread it would pass into the C library. Whatever the handler had filled in is replaced by a
  // bare 500.
  void run(Exchange& exchange) {
    try {
      exchange.route->handler(exchange.request, exchange.response);
    } catch (const std::exception& e) {
      log(std::string("vantorel-site: error: ") + e.what());
      exchange.response = Response{};
      exchange.response.status = 500;
    } catch (...) {
      log("vantorel-site: error of unknown kind");
      exchange.response = Response{};
      exchange.response.status = 500;
    }
  }

  MHD_Result answer(Exchange& exchange, MHD_Connection* connection, int status) {
    exchange.response = Response{};
    exchange.response.status = status;
    return send(exchange, connection);
  }

  // On the connection thread only, so that a hashing thread never holds what finishing a
  // response takes (the log).
  MHD_Result send(Exchange& exchange, MHD_Connection* connection) {
    exchange.phase = Exchange::Phase::kAnswered;
    if (ConnectionRoster::Entry* entry = entry_of(connection)) roster.answering(entry);
    finish(exchange.request, exchange.response);
    const Response& response = exchange.response;
    MHD_Response* reply = MHD_create_response_from_buffer(
        response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!reply) return MHD_NO;
    for (const auto& [name, value] : response.headers) {
      MHD_add_response_header(reply, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    MHD_destroy_response(reply);
    return queued;
  }
};

HttpServer::HttpServer(const Router& router, int listen_fd, const HttpLimits& limits, Finish finish,
                       Log log, std::function<void()> prepare_hashing_thread)
    : impl_(std::make_unique<Impl>(router, limits, std::move(finish), std::move(log),
                                   std::move(prepare_hashing_thread))) {
  Impl* impl = impl_.get();
  impl->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, &Impl::on_access, impl, MHD_OPTION_LISTEN_SOCKET, listen_fd,
      MHD_OPTION_CONNECTION_LIMIT, limits.connections_max, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      listens_on_loopback(listen_fd) ? 0u : limits.per_address_max, MHD_OPTION_CONNECTION_TIMEOUT,
      limits.idle_timeout_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes,
      MHD_OPTION_CONNECTION_MEMORY_INCREMENT, kReadBufferStepBytes, MHD_OPTION_NOTIFY_CONNECTION,
      &Impl::on_connection, impl, MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_uri, impl,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::on_completed, impl, MHD_OPTION_END);
  if (!impl->daemon) throw std::runtime_error("the HTTP server cannot start");
}

HttpServer::~HttpServer() {
  // Password checks under way resume their connections, which the daemon then answers.
  impl_->hashing.close();
  // Comes after the pool is closed, as the library requires suspended connections to be resumed
  // before the daemon is stopped.
  MHD_stop_daemon(impl_->daemon);
}

}  // namespace vantorel::site
