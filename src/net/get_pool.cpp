#include "net/get_pool.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "net/curl_global.h"
#include "net/header_list.h"

namespace vantorel {
namespace {

// A body's bytes in a mapping of their own, reserved at the largest body allowed and taken
// page by page as bytes arrive. A body given up returns its memory to the system at once; in
// the heap, freed bodies stayed with the allocator while new ones took fresh memory, and under
// a stream of large bodies the process held about twice the bytes in flight.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  ~BodyBuffer() {
    if (data_) ::munmap(data_, reserved_);
  }
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;

  // Appends within `reserve` bytes in all (the same on every call); false when the mapping
  // cannot be made.
  bool append(const char* bytes, std::size_t n, std::size_t reserve) {
    if (!data_) {
      void* mapped = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (mapped == MAP_FAILED) return false;
      data_ = static_cast<char*>(mapped);
      reserved_ = reserve;
    }
    std::memcpy(data_ + size_, bytes, n);
    size_ += n;
    return true;
  }
  std::size_t size() const { return size_; }
  std::string text() const { return std::string(data_ ? data_ : "", size_); }

 private:
  char* data_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t size_ = 0;
};

struct Transfer {
  std::uint64_t ticket = 0;
  std::string url;
  BodyBuffer body;
  std::size_t max_body = 0;
  std::size_t max_bytes_in_flight = 0;
  std::atomic<std::size_t>* bytes_in_flight = nullptr;
  bool over_cap = false;
  CurlList headers{nullptr, curl_slist_free_all};
  CURL* easy = nullptr;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (bytes_in_flight) *bytes_in_flight -= body.size();
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->body.size() + n > t->max_body || *t->bytes_in_flight + n > t->max_bytes_in_flight ||
      !t->body.append(data, n, t->max_body)) {
    t->over_cap = true;
    return 0;  // ends the transfer with an error
  }
  *t->bytes_in_flight += n;
  return n;
}

// A configured easy handle for one request, or nullptr.
std::unique_ptr<Transfer> make_transfer(std::uint64_t ticket, std::string url,
                                        const GetLimits& limits, CURLSH* share,
                                        std::atomic<std::size_t>& bytes_in_flight) {
  auto t = std::make_unique<Transfer>();
  t->ticket = ticket;
  t->url = std::move(url);
  t->max_body = limits.max_body;
  t->max_bytes_in_flight = limits.max_bytes_in_flight;
  t->bytes_in_flight = &bytes_in_flight;
  t->easy = curl_easy_init();
  if (!t->easy) return nullptr;
  t->headers = header_list({"Cache-Control: no-cache", "Pragma: no-cache"});
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_USERAGENT, kSearchUserAgent);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers.get());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, limits.total_seconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // The search service's cookies, kept in memory for the pool's life and shared by all its
  // requests, as a browser keeps them; nothing is written to disk.
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  return t;
}

}  // namespace

struct GetPool::Shared {
  std::mutex mutex;
  std::deque<std::pair<std::uint64_t, std::string>> pending;
  bool stopping = false;
  CURLM* multi = nullptr;
  // Used by the network thread only, so it needs no lock functions.
  CURLSH* share = nullptr;
};

GetPool::GetPool(Delivery deliver, GetLimits limits)
    : shared_(std::make_shared<Shared>()), deliver_(std::move(deliver)), limits_(limits) {
  curl_global_once();
  shared_->multi = curl_multi_init();
  shared_->share = curl_share_init();
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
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
  curl_share_cleanup(shared_->share);
}

bool GetPool::has_room() const {
  return in_flight_.load() < limits_.max_in_flight &&
         bytes_in_flight_.load() < limits_.max_bytes_in_flight;
}

bool GetPool::gotourl(std::uint64_t ticket, std::string url) noexcept {
  try {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping || !has_room()) return false;
      // Counted before the network thread can see it, so the count never runs below zero.
      ++in_flight_;
      try {
        shared_->pending.emplace_back(ticket, std::move(url));
      } catch (...) {
        --in_flight_;
        throw;
      }
    }
    curl_multi_wakeup(shared_->multi);
    return true;
  } catch (...) {
    return false;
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
  auto deliver = [&](Fetched fetched) {
    try {
      deliver_(std::move(fetched));
    } catch (...) {
      // The receiver's failure must not end the network thread.
    }
    --in_flight_;
  };

  while (true) {
    std::deque<std::pair<std::uint64_t, std::string>> fresh;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) break;
      fresh.swap(shared_->pending);
    }
    for (auto& [ticket, url] : fresh) {
      std::unique_ptr<Transfer> t;
      try {
        t = make_transfer(ticket, std::move(url), limits_, shared_->share, bytes_in_flight_);
      } catch (const std::bad_alloc&) {
        // Reported below as a failed request.
      }
      if (!t || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
        deliver(Fetched{ticket, false, {}, {}});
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
      Fetched fetched{done->ticket, false, {}, {}};
      // A transfer cut short is no answer, whatever status line came before the cut.
      if (result == CURLE_OK)
        curl_easy_getinfo(done->easy, CURLINFO_RESPONSE_CODE, &fetched.status);
      // An error answer (4xx, 5xx) is a failed request, never a page to read.
      const bool success = fetched.status >= 200 && fetched.status < 300;
      if (result == CURLE_OK && success && !done->over_cap && done->body.size() > 0) {
        const char* effective = nullptr;
        curl_easy_getinfo(done->easy, CURLINFO_EFFECTIVE_URL, &effective);
        fetched.ok = true;
        fetched.final_url = effective ? effective : done->url;
        fetched.body = done->body.text();
      }
      done.reset();
      deliver(std::move(fetched));
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }

  for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
}

}  // namespace vantorel
