#include "net/get_pool.h"

#include <curl/curl.h>

#include <deque>

#include "net/curl_global.h"

namespace vantorel {
namespace {

struct Transfer {
  Tmyhttpget request;
  std::string body;
  std::size_t max_body = 0;
  bool over_cap = false;
  curl_slist* headers = nullptr;
  CURL* easy = nullptr;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > t->max_body) {
    t->over_cap = true;
    return 0;  // ends the transfer with an error
  }
  t->body.append(data, n);
  return n;
}

// A configured easy handle for one request, or nullptr.
std::unique_ptr<Transfer> make_transfer(Tmyhttpget request, const GetLimits& limits) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->max_body = limits.max_body;
  t->easy = curl_easy_init();
  if (!t->easy) return nullptr;
  t->headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  t->headers = curl_slist_append(t->headers, "Pragma: no-cache");
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_USERAGENT, kSearchUserAgent);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  return t;
}

}  // namespace

struct GetPool::Shared {
  std::mutex mutex;
  std::deque<Tmyhttpget> pending;
  bool stopping = false;
  CURLM* multi = nullptr;
};

GetPool::GetPool(Delivery deliver, GetLimits limits)
    : shared_(std::make_shared<Shared>()), deliver_(std::move(deliver)), limits_(limits) {
  curl_global_once();
  shared_->multi = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

GetPool::~GetPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  curl_multi_wakeup(shared_->multi);
  thread_.join();
  curl_multi_cleanup(shared_->multi);
}

void GetPool::gotourl(Tmyhttpget request) noexcept {
  try {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) return;
      // Counted before the network thread can see it, so the count never runs below zero.
      ++in_flight_;
      try {
        shared_->pending.push_back(std::move(request));
      } catch (...) {
        --in_flight_;
        throw;
      }
    }
    curl_multi_wakeup(shared_->multi);
  } catch (...) {
    // A request that cannot be queued is simply not made.
  }
}

void GetPool::run() {
  CURLM* multi = shared_->multi;
  std::vector<std::unique_ptr<Transfer>> active;
  auto finish = [&](Transfer* t) {
    curl_multi_remove_handle(multi, t->easy);
    for (auto& slot : active) {
      if (slot.get() == t) {
        std::swap(slot, active.back());
        break;
      }
    }
    std::unique_ptr<Transfer> done = std::move(active.back());
    active.pop_back();
    return done;
  };

  while (true) {
    std::deque<Tmyhttpget> fresh;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) break;
      fresh.swap(shared_->pending);
    }
    for (Tmyhttpget& request : fresh) {
      std::unique_ptr<Transfer> t = make_transfer(std::move(request), limits_);
      if (!t || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
        --in_flight_;
        continue;
      }
      active.push_back(std::move(t));
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* raw = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
      const CURLcode result = msg->data.result;
      std::unique_ptr<Transfer> done = finish(raw);
      if (result == CURLE_OK && !done->over_cap && !done->body.empty()) {
        try {
          deliver_(std::move(done->request), std::move(done->body));
        } catch (...) {
          // The receiver's failure must not end the network thread.
        }
      }
      --in_flight_;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
}

}  // namespace vantorel
