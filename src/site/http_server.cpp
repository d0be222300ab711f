/*
 * Serves the router's handlers over HTTP through libmicrohttpd. One Exchange accompanies each
 * request: on_uri creates it, on_access drives it from phase to phase and on_completed deletes it.
 * start checks the headers and finds the route, take_body gathers the body, and dispatch runs the
 * handler, either at once or on the hashing pool while the connection is suspended. Replies are
 * queued by send, which first passes the response to finish.
 */
#include "site/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>
#include <thread>

#include "site/form_decoding.h"
#include "site/hashing_pool.h"

namespace vantorel::site {
namespace {

// Each connection's own memory: enough for the largest header block allowed and the reply's
// headers; a header block that outgrows it is refused by the library itself.
constexpr std::size_t kConnectionMemoryBytes = 64 * 1024;

// What is remembered of a request between the library's callbacks. The phase says what the next
// on_access call means: kHeaders is the first call, kBody lasts until a call brings no more bytes,
// kHashing covers the wait for a hashing thread and the call after it, and kAnswered follows once
// send has begun.
struct Exchange {
  enum class Phase { kHeaders, kBody, kHashing, kAnswered };
  Phase phase = Phase::kHeaders;
  Request request;
  Response response;
  // Points into the router's table; nullptr for an unknown address.
  const Route* route = nullptr;
  // Counts every byte received, also those that are not kept.
  std::size_t body_read = 0;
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
        hashing(l.hashing_threads, l.hashing_queue_max, std::move(prepare)) {}

  // Held by reference, so the router must outlive the server.
  const Router& router;
  const HttpLimits limits;
  const Finish finish;
  // run calls this on the connection thread and on hashing threads, possibly at the same time.
  const Log log;
  HashingPool hashing;
  MHD_Daemon* daemon = nullptr;

  // The raw request target, before the library takes its query apart.
  static void* on_uri(void*, const char* uri, MHD_Connection*) {
    // The returned pointer is what on_access later finds in *req_cls; on_completed frees it.
    auto* exchange = new Exchange;
    exchange->request.target = uri ? uri : "";
    return exchange;
  }

  static void on_completed(void*, MHD_Connection*, void** req_cls, MHD_RequestTerminationCode) {
    delete static_cast<Exchange*>(*req_cls);
    *req_cls = nullptr;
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
    // Each header counts with its name, its value and 4 bytes more, so a name of 4 bytes with a
    // value of 9 counts 17.
    for (const auto& [name, value] : request.headers)
      header_bytes += name.size() + value.size() + 4;
    if (request.headers.size() > limits.header_lines_max || header_bytes > limits.header_bytes_max)
      return answer(exchange, connection, 431);

    const std::string length = request.get_header_value("Content-Length");
    std::uint64_t declared = 0;
    // A missing or unreadable length leaves declared at 0 and passes; take_body still counts the
    // bytes that arrive.
    if (!length.empty()) std::from_chars(length.data(), length.data() + length.size(), declared);
    if (declared > limits.body_read_max) return answer(exchange, connection, 413);

    // An unknown address is not refused here; dispatch answers it once the body has been read.
    exchange.route = router.find(request.method, path_of(request.target));
    exchange.phase = Exchange::Phase::kBody;
    return MHD_YES;
  }

  // Keeps the body up to the route's limit; reads on, without keeping, up to the server's.
  MHD_Result take_body(Exchange& exchange, MHD_Connection* connection, const char* data,
                       std::size_t size) {
    exchange.body_read += size;
    if (exchange.body_read > limits.body_read_max) return answer(exchange, connection, 413);
    std::string& body = exchange.request.body;
    // Without a route nothing is kept, and the first byte already sets too_long.
    const std::size_t keep = exchange.route ? exchange.route->body_max_bytes : 0;
    // The flag has to stick because the body is cleared. With a limit of 8192, pieces of 5000 and
    // 4000 bytes make 9000 and set it; a further piece of 100 would seem to fit again if only the
    // emptied body were measured.
    exchange.too_long = exchange.too_long || body.size() + size > keep;
    if (exchange.too_long) {
      body.clear();
    } else {
      body.append(data, size);
    }
    return MHD_YES;
  }

  MHD_Result dispatch(Exchange& exchange, MHD_Connection* connection) {
    // Checked before too_long, since any body sent to an unknown address sets that flag as well.
    if (!exchange.route) return answer(exchange, connection, 404);
    if (exchange.too_long) return answer(exchange, connection, 413);
    if (exchange.route->work == Work::kQuick) {
      run(exchange);
      return send(exchange, connection);
    }
    // The connection waits, suspended, while a hashing thread runs the handler; the
    // connection thread goes on serving others.
    exchange.phase = Exchange::Phase::kHashing;
    // Suspended before the job is queued, because a hashing thread may finish and resume the
    // connection before submit even returns.
    MHD_suspend_connection(connection);
    // The resume has to be the job's last step: after it the connection thread may answer and
    // delete the exchange.
    const bool queued = hashing.submit([this, &exchange, connection] {
      run(exchange);
      MHD_resume_connection(connection);
    });
    if (!queued) {
      MHD_resume_connection(connection);
      // The phase is still kHashing, so the next on_access call sends this 503 the way it would
      // send a handler's response.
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
    finish(exchange.request, exchange.response);
    const Response& response = exchange.response;
    // The library copies the body, so the reply does not depend on how long the exchange lives.
    MHD_Response* reply = MHD_create_response_from_buffer(
        response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!reply) return MHD_NO;
    for (const auto& [name, value] : response.headers) {
      MHD_add_response_header(reply, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    // Gives up only this function's reference; a queued reply is kept by the library until it is
    // sent.
    MHD_destroy_response(reply);
    return queued;
  }
};

HttpServer::HttpServer(const Router& router, int listen_fd, const HttpLimits& limits, Finish finish,
                       Log log, std::function<void()> prepare_hashing_thread)
    : impl_(std::make_unique<Impl>(router, limits, std::move(finish), std::move(log),
                                   std::move(prepare_hashing_thread))) {
  Impl* impl = impl_.get();
  // One internal thread serves all connections, and MHD_ALLOW_SUSPEND_RESUME is what permits the
  // suspending in dispatch. The port is 0 because the listening socket is handed in. The callbacks
  // receive the bare Impl pointer, which stays valid as Impl sits on the heap.
  impl->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr,
      nullptr, &Impl::on_access, impl, MHD_OPTION_LISTEN_SOCKET, listen_fd,
      MHD_OPTION_CONNECTION_LIMIT, limits.connections_max, MHD_OPTION_CONNECTION_TIMEOUT,
      limits.idle_timeout_seconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::on_uri, impl, MHD_OPTION_NOTIFY_COMPLETED,
      &Impl::on_completed, impl, MHD_OPTION_END);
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
