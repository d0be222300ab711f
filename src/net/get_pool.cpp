#include "net/get_pool.h"

#include <curl/curl.h>
#include <malloc.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "net/curl_global.h"
#include "net/header_list.h"
#include "net/host_pace.h"
#include "net/http_address.h"

namespace vantorel {

struct PoolCounts {
  std::atomic<std::size_t> in_flight{0};
  std::atomic<std::size_t> bytes{0};
  // The size of the last page whose answer came encoded (compressed), once decoded: the room
  // the next such body is given at once, as its declared length is that of the encoded bytes.
  std::atomic<std::size_t> last_decoded{0};
};

namespace {

using Clock = std::chrono::steady_clock;

// What curl reads from a connection at once, per handle in use.
constexpr long kReadBuffer = 128L << 10;
// A body buffer takes this much at first, or the declared length: most pages fit at once.
constexpr std::size_t kFirstBuffer = 256u << 10;
// Buffers at least this large are given back to the system when freed: the allocator keeps
// large freed blocks for reuse, and a stream of them would leave the process holding about
// twice the bytes in flight.
constexpr std::size_t kLargeBody = 4u << 20;

void give_back_memory() { malloc_trim(0); }

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One easy handle, kept for the pool's life and used for one request after another.
struct Transfer {
  CURL* easy = nullptr;
  const GetLimits* limits = nullptr;
  PoolCounts* counts = nullptr;

  std::uint64_t ticket = 0;
  RequestKind kind = RequestKind::page;
  CurlList headers{nullptr, curl_slist_free_all};  // this request's, kept while it runs
  std::string origin;                              // the address first asked for
  std::string url;                                 // the address of this hop
  long hops = 0;
  Clock::time_point deadline{};
  bool origin_local = false;  // the first hop reached this machine or a private network
  int origin_port = 0;

  std::string body;
  std::size_t counted = 0;  // the body's capacity, counted in counts->bytes
  bool over_cap = false;
  std::size_t header_bytes = 0;
  std::size_t set_cookies = 0;
  bool encoded = false;  // the answer has a Content-Encoding: its declared length is not the body's

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    drop_body();
    if (easy) curl_easy_cleanup(easy);
  }

  // Room for `need` bytes: the declared length, or twice as much as before, within the
  // limits. The old buffer counts until the new one has taken its bytes.
  bool grow(std::size_t need) {
    const std::size_t room = limits->max_bytes_in_flight;
    std::size_t want = std::min(std::max({need, kFirstBuffer, 2 * counted}), limits->max_body);
    curl_off_t declared = -1;
    if (counted == 0 && encoded) {
      // Decoded bodies grow by the decoder's pieces: room for as much as the last one took,
      // so that it is not copied again and again as it grows.
      want = std::min(std::max(want, counts->last_decoded.load()), limits->max_body);
    } else if (counted == 0 &&
               curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
               declared >= static_cast<curl_off_t>(need)) {
      // Counted whole from the first byte.
      want = std::min(static_cast<std::size_t>(declared), limits->max_body);
    } else if (counts->bytes.load() + want > room) {
      want = need;  // short of room for the usual step, the bytes that came may still fit
    }
    if (counts->bytes.load() + want > room) return false;
    counts->bytes += want;
    try {
      body.reserve(want);
    } catch (const std::bad_alloc&) {
      counts->bytes -= want;
      return false;
    }
    counts->bytes -= counted;
    counts->bytes += body.capacity() - want;
    counted = body.capacity();
    return true;
  }

  void drop_body() {
    const bool large = body.capacity() >= kLargeBody;
    std::string().swap(body);
    if (counts) counts->bytes -= counted;
    counted = 0;
    if (large) give_back_memory();
  }

  // For a new hop: the body and the answer's tallies start again.
  void start_hop(std::string address) {
    url = std::move(address);
    body.clear();
    over_cap = false;
    header_bytes = 0;
    encoded = false;
    const long left = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(left, 1L));
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  const std::size_t need = t->body.size() + n;
  if (need > t->limits->max_body || (need > t->counted && !t->grow(need))) {
    t->over_cap = true;
    return 0;  // ends the transfer with an error
  }
  t->body.append(data, n);
  return n;
}

bool starts_with_name(const char* line, std::size_t n, std::string_view name) {
  if (n < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i] >= 'A' && line[i] <= 'Z' ? char(line[i] - 'A' + 'a') : line[i];
    if (c != name[i]) return false;
  }
  return true;
}

std::size_t read_header(char* line, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  t->header_bytes += n;
  if (t->header_bytes > t->limits->max_header) return 0;
  if (starts_with_name(line, n, "set-cookie:")) ++t->set_cookies;
  if (starts_with_name(line, n, "content-encoding:")) {
    const std::string_view value = std::string_view(line, n).substr(17);
    t->encoded = value.find_first_not_of(" \t\r\n") != std::string_view::npos &&
                 value.find("identity") == std::string_view::npos;
  }
  return n;
}

// Once connected, before anything is sent: a redirected hop may reach this machine or a
// private network only when the first hop did, and then only on the origin's port, so a
// redirect cannot reach another service of this machine or of the network it stands in.
// Through a proxy (the system's or the one given) the peer is the proxy, and only the name rule
// holds.
int check_peer(void* user, char* peer_ip, char*, int peer_port, int) {
  auto* t = static_cast<Transfer*>(user);
  const bool local = is_local_address(peer_ip ? peer_ip : "");
  if (t->hops == 0) {
    t->origin_local = local;
    t->origin_port = peer_port;
    return CURL_PREREQFUNC_OK;
  }
  if (!local || (t->origin_local && peer_port == t->origin_port)) {
    return CURL_PREREQFUNC_OK;
  }
  return CURL_PREREQFUNC_ABORT;  // a failed request, like any refused redirect
}

// The system's folder of CA certificates, searched beside a CA file of the user's.
std::string system_ca_path() {
  std::string path = "/etc/ssl/certs";
  if (CURL* probe = curl_easy_init()) {
    char* built_in = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &built_in) == CURLE_OK && built_in) {
      path = built_in;
    }
    curl_easy_cleanup(probe);
  }
  return path;
}

// The home page of an address's host ("scheme://host[:port]/", the port only when it is not
// the scheme's own), which also names the host for the Referer it is given.
std::optional<std::string> home_of(const std::string& address) {
  std::optional<AddressParts> parts = address_parts(address);
  if (!parts) return std::nullopt;
  std::string home = parts->scheme + "://";
  for (const char c : parts->host) home += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  const bool usual = (parts->scheme == "http" && parts->port == "80") ||
                     (parts->scheme == "https" && parts->port == "443");
  if (!usual) home += ":" + parts->port;
  return home + "/";
}

// A handle with the options every request shares, or nullptr.
std::unique_ptr<Transfer> make_transfer(const GetLimits& limits, const RequestIdentity& identity,
                                        const std::string& proxy, const std::string& ca_path,
                                        CURLSH* share, PoolCounts& counts) {
  auto t = std::make_unique<Transfer>();
  t->limits = &limits;
  t->counts = &counts;
  t->easy = curl_easy_init();
  if (!t->easy) return nullptr;
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_USERAGENT, identity.user_agent.c_str());
  // Every encoding curl decodes is offered; the body callback sees the decoded bytes, so the
  // body limit holds for what the page is, not for what it was sent as.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // A page of a megabyte comes in a few reads and callbacks rather than some eighty.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBuffer);
  if (!identity.ca_file.empty()) {
    // The file replaces the bundle curl was built with, but the system's folder of
    // certificates is still searched: the file's CAs are trusted beside the system's.
    curl_easy_setopt(e, CURLOPT_CAINFO, identity.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, ca_path.c_str());
  }
  // Redirects are followed by the pool, hop by hop, after judging each (see redirect_rule.h).
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // The search service's cookies, kept in memory for the pool's life and shared by all its
  // requests, as a browser keeps them; the owner saves and loads them (cookie_lines,
  // add_cookies), curl writes nothing to disk.
  curl_easy_setopt(e, CURLOPT_SHARE, share);
  curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, read_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, check_peer);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  return t;
}

// Puts `lines` into the shared jar, emptied first when `replace`. Curl takes no more than a few
// dozen cookies through one handle between two requests, so the lines go in through fresh
// handles, a few dozen each.
void fill_jar(CURLSH* share, const std::vector<std::string>& lines, bool replace) {
  constexpr std::size_t kLinesPerHandle = 40;
  using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
  Easy easy(nullptr, curl_easy_cleanup);
  for (std::size_t i = 0; i <= lines.size(); ++i) {
    if (i % kLinesPerHandle == 0) {
      easy.reset(curl_easy_init());
      if (!easy) return;
      curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
      if (i == 0 && replace) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
    }
    if (i < lines.size()) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, lines[i].c_str());
  }
}

// The jar's lines, read through a fresh handle of the share.
std::vector<std::string> jar_lines(CURLSH* share) {
  std::vector<std::string> jar;
  using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
  const Easy easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return jar;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return jar;
  for (curl_slist* item = list; item; item = item->next) jar.emplace_back(item->data);
  curl_slist_free_all(list);
  return jar;
}

// The share's locks, one per kind of data, so the owner may reach the jar while the network
// thread runs its transfers.
struct ShareLocks {
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
  static_cast<ShareLocks*>(user)->locks[data].unlock();
}

}  // namespace

BodyHold& BodyHold::operator=(BodyHold&& other) noexcept {
  if (this != &other) {
    release();
    counts_ = std::move(other.counts_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void BodyHold::release() noexcept {
  if (!counts_) return;
  counts_->bytes -= bytes_;
  --counts_->in_flight;
  if (bytes_ >= kLargeBody) give_back_memory();
  counts_.reset();
  bytes_ = 0;
}

struct GetPool::Shared {
  struct Pending {
    std::uint64_t ticket = 0;
    std::string url;
    RequestKind kind = RequestKind::page;
  };
  std::mutex mutex;
  std::deque<Pending> pending;
  bool stopping = false;
  CURLM* multi = nullptr;
  // Wakes the network thread from its poll: cheaper to signal than curl's own socket pair.
  int wake_fd = -1;
  // The jar, used by the network thread's transfers and, through its locks, by the owner.
  CURLSH* share = nullptr;
  ShareLocks share_locks;
  // Cookies the owner put into the jar since the network thread last bounded it.
  std::atomic<std::size_t> cookies_added{0};
  std::string ca_path;
  // The last page read from each host (by its home page): the next page's Referer.
  std::unordered_map<std::string, std::string> last_page;
  // The jar's bounds: cookies set since the jar was last brought within them, and how many
  // it then kept.
  CookieAges cookie_ages;
  std::size_t cookies_set = 0;
  std::size_t cookies_kept = 0;
  // Every handle made, kept for the pool's life, and those not in use.
  std::vector<std::unique_ptr<Transfer>> all;
  std::vector<Transfer*> idle;
  // Requests taken from `pending` that wait for their host's gap, oldest first, and the pace
  // they wait by; the network thread's only.
  struct Waiting {
    std::uint64_t ticket = 0;
    std::string url;
    RequestKind kind = RequestKind::page;
    std::string host;  // pace_key(url), or empty when nothing is paced
  };
  std::deque<Waiting> waiting;
  HostPace pace{Clock::duration::zero()};
};

GetPool::GetPool(Delivery deliver, GetLimits limits, RedirectRule redirects, PoolThread thread,
                 std::string proxy)
    : shared_(std::make_shared<Shared>()),
      counts_(std::make_shared<PoolCounts>()),
      deliver_(std::move(deliver)),
      limits_(limits),
      redirects_(std::move(redirects)),
      identity_(RequestIdentity::from_environment()),
      proxy_(std::move(proxy)) {
  curl_global_once();
  shared_->multi = curl_multi_init();
  if (thread == PoolThread::own) shared_->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  shared_->share = curl_share_init();
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, lock_share);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, unlock_share);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, &shared_->share_locks);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  if (!identity_.ca_file.empty()) shared_->ca_path = system_ca_path();
  shared_->pace = HostPace(limits_.host_gap);
  if (thread == PoolThread::own) {
    thread_ = std::thread([this] {
      while (step(1000)) {
      }
    });
  }
}

GetPool::~GetPool() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
  }
  if (thread_.joinable()) {
    wake();
    thread_.join();
  }
  for (auto& t : shared_->all) curl_multi_remove_handle(shared_->multi, t->easy);
  shared_->idle.clear();
  shared_->all.clear();
  curl_multi_cleanup(shared_->multi);
  if (shared_->wake_fd >= 0) ::close(shared_->wake_fd);
  curl_share_cleanup(shared_->share);
}

void GetPool::wake() {
  if (shared_->wake_fd < 0) {
    curl_multi_wakeup(shared_->multi);
    return;
  }
  const std::uint64_t one = 1;
  while (::write(shared_->wake_fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

std::size_t GetPool::in_flight() const { return counts_->in_flight.load(); }
std::size_t GetPool::bytes_in_flight() const { return counts_->bytes.load(); }

bool GetPool::has_room() const {
  return counts_->in_flight.load() < limits_.max_in_flight &&
         counts_->bytes.load() < limits_.max_bytes_in_flight;
}

RequestIdentity RequestIdentity::from_environment() {
  RequestIdentity identity;
  if (const char* agent = std::getenv("VANTOREL_USER_AGENT"); agent && *agent) {
    identity.user_agent = agent;
  }
  if (const char* ca = std::getenv("VANTOREL_CA_FILE"); ca && *ca) identity.ca_file = ca;
  return identity;
}

std::vector<std::string> GetPool::cookie_lines() const { return jar_lines(shared_->share); }

void GetPool::add_cookies(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // Within the bounds on their own, the newest (last) kept; with the jar's cookies they are
  // bounded again on the network thread after the next answer.
  CookieAges ages;
  const std::vector<std::string> kept = ages.keep(lines, limits_.cookies);
  fill_jar(shared_->share, kept, /*replace=*/false);
  shared_->cookies_added += kept.size();
}

bool GetPool::gotourl(std::uint64_t ticket, std::string url, RequestKind kind) noexcept {
  try {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping || !has_room()) return false;
      // Counted before the network thread can see it, so the count never runs below zero.
      ++counts_->in_flight;
      try {
        shared_->pending.push_back({ticket, std::move(url), kind});
      } catch (...) {
        --counts_->in_flight;
        throw;
      }
    }
    if (thread_.joinable()) wake();  // else the caller's next run_until starts it
    return true;
  } catch (...) {
    return false;
  }
}

void GetPool::run_until(std::chrono::steady_clock::time_point deadline) {
  do {
    // Rounded up: a wait rounded down to nothing would spin through the last millisecond.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    step(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1000)));
  } while (Clock::now() < deadline);
}

bool GetPool::step(int timeout_ms) {
  CURLM* multi = shared_->multi;
  std::vector<std::unique_ptr<Transfer>>& all = shared_->all;
  std::vector<Transfer*>& idle = shared_->idle;
  auto deliver = [&](Fetched fetched) {
    fetched.hold = BodyHold(counts_, 0);
    try {
      deliver_(std::move(fetched));
    } catch (...) {
      // The receiver's failure must not end the network thread.
    }
  };
  // The jar within its bounds, looked at only once enough cookies were set to matter.
  auto bound_cookies = [&](Transfer& t) {
    Shared& s = *shared_;
    s.cookies_set += std::exchange(t.set_cookies, 0) + s.cookies_added.exchange(0);
    if (s.cookies_set < std::max<std::size_t>(32, s.cookies_kept)) return;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
    std::vector<std::string> jar;
    for (curl_slist* item = list; item; item = item->next) jar.emplace_back(item->data);
    curl_slist_free_all(list);
    const std::vector<std::string> kept = s.cookie_ages.keep(jar, limits_.cookies);
    if (kept.size() < jar.size()) fill_jar(s.share, kept, /*replace=*/true);
    s.cookies_set = 0;
    s.cookies_kept = kept.size();
  };
  auto finish = [&](Transfer* t, Fetched fetched) {
    curl_multi_remove_handle(multi, t->easy);
    try {
      bound_cookies(*t);
    } catch (const std::bad_alloc&) {
      // Tried again after a later answer.
    }
    const std::size_t held = fetched.ok ? std::exchange(t->counted, 0) : 0;
    t->drop_body();
    idle.push_back(t);
    Fetched out = std::move(fetched);
    out.hold = BodyHold(counts_, held);
    try {
      deliver_(std::move(out));
    } catch (...) {
    }
  };

  {
    std::deque<Shared::Pending> fresh;
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping) return false;
      fresh.swap(shared_->pending);
    }
    const bool paced = shared_->pace.gap() > Clock::duration::zero();
    for (auto& [ticket, url, kind] : fresh) {
      try {
        std::string host = paced ? pace_key(url) : std::string();
        shared_->waiting.push_back({ticket, std::move(url), kind, std::move(host)});
      } catch (const std::bad_alloc&) {
        deliver(Fetched::failure(ticket));
      }
    }
  }
  // Every waiting request whose host's gap has passed starts, oldest first; the others stay
  // in line behind the last start to their host.
  // A browser's headers for a request: what it accepts, its language, and where it came from.
  auto headers_for = [&](const std::string& url, RequestKind kind) {
    std::vector<std::string> lines;
    lines.push_back(std::string("Accept: ") +
                    (kind == RequestKind::page ? kPageAccept : kResourceAccept));
    lines.push_back(std::string("Accept-Language: ") + kAcceptLanguage);
    if (kind == RequestKind::page) lines.emplace_back("Upgrade-Insecure-Requests: 1");
    if (const std::optional<std::string> home = home_of(url); home && *home != url) {
      std::string referer = *home;
      if (kind == RequestKind::page) {
        const auto last = shared_->last_page.find(*home);
        if (last != shared_->last_page.end()) referer = last->second;
      }
      lines.push_back("Referer: " + referer);
    }  // the home page itself is asked as a typed address is: from nowhere
    return header_list(lines);
  };
  // A page read is the Referer of the next page asked of its host.
  auto remember_page = [&](const Transfer& t, const Fetched& fetched) {
    if (t.kind != RequestKind::page || !fetched.ok) return;
    const std::optional<std::string> home = home_of(t.origin);
    if (home && home_of(fetched.final_url) == home) shared_->last_page[*home] = fetched.final_url;
  };
  auto start = [&](std::uint64_t ticket, std::string url, RequestKind kind) {
    Transfer* t = nullptr;
    try {
      if (idle.empty()) {
        std::unique_ptr<Transfer> made =
            make_transfer(limits_, identity_, proxy_, shared_->ca_path, shared_->share, *counts_);
        if (made) {
          all.push_back(std::move(made));
          idle.push_back(all.back().get());
        }
      }
    } catch (const std::bad_alloc&) {
      // Reported below as a failed request.
    }
    if (!idle.empty()) {
      t = idle.back();
      idle.pop_back();
    }
    if (t) {
      try {
        t->headers = headers_for(url, kind);
      } catch (const std::bad_alloc&) {
        idle.push_back(t);
        t = nullptr;
      }
    }
    if (t) {
      t->ticket = ticket;
      t->kind = kind;
      curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers.get());
      t->origin = url;
      t->hops = 0;
      t->set_cookies = 0;
      t->deadline = Clock::now() + std::chrono::seconds(limits_.total_seconds);
      t->start_hop(std::move(url));
      if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
        idle.push_back(t);
        t = nullptr;
      }
    }
    if (!t) deliver(Fetched::failure(ticket));
  };
  std::deque<Shared::Waiting>& waiting = shared_->waiting;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (!shared_->pace.try_start(it->host, Clock::now())) {
      ++it;
      continue;
    }
    start(it->ticket, std::move(it->url), it->kind);
    it = waiting.erase(it);
  }
  if (!waiting.empty()) {
    // Woken when the first of them may start.
    const Clock::time_point now = Clock::now();
    Clock::time_point first = Clock::time_point::max();
    for (const Shared::Waiting& w : waiting) {
      first = std::min(first, shared_->pace.next_start(w.host, now));
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - now).count();
    timeout_ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, timeout_ms));
  }

  {
    int running = 0;
    curl_multi_perform(multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      const CURLcode result = msg->data.result;
      Fetched fetched = Fetched::failure(t->ticket);
      // A transfer cut short is no answer, whatever status line came before the cut.
      if (result == CURLE_OK) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &fetched.status);
      if (result == CURLE_OK && is_redirect(fetched.status)) {
        char* next = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &next);
        // A refused redirect is a failed request, with the redirect's status.
        if (next && t->hops < redirects_.max_hops &&
            redirect_allowed(t->origin, next, redirects_)) {
          curl_multi_remove_handle(multi, t->easy);
          ++t->hops;
          std::string target = next;
          t->start_hop(std::move(target));
          if (curl_multi_add_handle(multi, t->easy) == CURLM_OK) continue;
          finish(t, std::move(fetched));
          continue;
        }
      }
      // An error answer (4xx, 5xx) is a failed request, never a page to read.
      const bool success = fetched.status >= 200 && fetched.status < 300;
      if (result == CURLE_OK && success && !t->over_cap && !t->body.empty()) {
        fetched.ok = true;
        fetched.final_url = t->url;
        if (char* type = nullptr;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
          fetched.content_type = type;
        }
        if (t->encoded) t->counts->last_decoded = t->body.size();
        fetched.body = std::move(t->body);
        try {
          remember_page(*t, fetched);
        } catch (const std::bad_alloc&) {
          // The next page goes with an older Referer.
        }
      }
      finish(t, std::move(fetched));
    }
    curl_waitfd wake{shared_->wake_fd, CURL_WAIT_POLLIN, 0};
    curl_multi_poll(multi, &wake, wake.fd < 0 ? 0 : 1, timeout_ms, nullptr);
    if (wake.revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wake.fd, &count, sizeof count);
    }
  }
  return true;
}

}  // namespace vantorel
