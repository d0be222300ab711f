/*
 * Carries each request of a crawl out to the fetch service and its answer back, with a ticket
 * linking the two. gotourl files the request in `sent_` and, where the crawl names a source to
 * read the answer, that source in `readers_`. The receiver's callback runs read_ahead on the
 * thread the answer came on and posts the result; arrived then finds the request again and gives
 * both to handle, which feeds the crawl. `readers_` is used from both threads and so sits behind a
 * mutex.
 */
#include "mining/run/crawl_run.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vantorel {

CrawlRun::CrawlRun(FetchService& service, std::string baiduhost, Post post, ReadInputs inputs,
                   Crawl::Clock clock)
    : CrawlRun(nullptr, &service, std::move(baiduhost), std::move(post), std::move(inputs),
               std::move(clock)) {}

CrawlRun::CrawlRun(std::string baiduhost, Post post, ReadInputs inputs, GetLimits limits,
                   Crawl::Clock clock, PoolThread thread)
    : CrawlRun(std::make_unique<FetchService>(limits, search_redirects(baiduhost), thread), nullptr,
               std::move(baiduhost), std::move(post), std::move(inputs), std::move(clock)) {}

// `service_` binds to `shared` when given, otherwise to the service just moved into
// `own_service_`, so one of the two must be non-null.
CrawlRun::CrawlRun(std::unique_ptr<FetchService> own, FetchService* shared, std::string baiduhost,
                   Post post, ReadInputs inputs, Crawl::Clock clock)
    : own_service_(std::move(own)),
      service_(shared ? *shared : *own_service_),
      post_(std::move(post)),
      inputs_(std::move(inputs)),
      crawl_(*this, std::move(baiduhost), std::move(clock)),
      receiver_(service_.receiver([this, alive = std::weak_ptr<int>(alive_)](Fetched fetched) {
        // Behind a shared pointer the task can be copied, as std::function requires, without
        // copying the body.
        auto held = std::make_shared<Arrival>(read_ahead(std::move(fetched)));
        post_([this, alive, held] {
          if (alive.lock()) arrived(std::move(*held));
        });
      })) {}

CrawlRun::~CrawlRun() = default;

std::size_t CrawlRun::browser_peak_memory() const {
  if (const BrowserFetcher* open = receiver_.browser()) {
    // Noted at each call because the browser's own figure goes with it. The maximum spans all
    // browsers of the run: peaks of 300 MB and then 200 MB still give 300 MB.
    browser_peak_ = std::max(browser_peak_, open->peak_memory());
  }
  return browser_peak_;
}

void CrawlRun::close_browser() {
  // Called for its side effect: the peak must be noted before the browser is destroyed.
  browser_peak_memory();
  FetchService::close_browser(receiver_);
}

std::string CrawlRun::browser_session() const {
  const BrowserFetcher* open = receiver_.browser();
  return open ? open->session_address() : std::string();
}

void CrawlRun::gotourl(Tmyhttpget request) {
  // A suggestion opens no browser. After close_browser, the next page opens a new one as long as
  // `browser` is set.
  if (browser && !receiver_.browser() && !request.suggestion) {
    // Its notices reach the crawl on the owner's thread, as answers do.
    FetchService::BrowserNotices notices;
    notices.waiting = [this, alive = std::weak_ptr<int>(alive_)](bool waiting) {
      post_([this, alive, waiting] {
        if (alive.lock()) crawl_.await_user(waiting);
      });
    };
    notices.failed = [this, alive = std::weak_ptr<int>(alive_)](const std::string& why) {
      post_([this, alive, why] {
        if (!alive.lock() || crawl_.end() != CrawlEnd::running) return;
        crawl_.stop();
        if (on_browser_failed) on_browser_failed(why);
      });
    };
    service_.open_browser(receiver_, *browser, std::move(notices));
  }
  const std::uint64_t ticket = next_ticket_++;
  // Copied, since `request` is moved into `sent_` before the URL is handed on.
  std::string url = request.url;
  // The suggestions are what the results page's script asks for; the rest are pages.
  const RequestKind kind = request.suggestion ? RequestKind::resource : RequestKind::page;
  // Filed before the request is made: the answer may come on another thread before gotourl
  // returns, and read_ahead would then pass the page on unread.
  if (std::shared_ptr<const KeywordSource> reader = crawl_.reader_of(request)) {
    const std::lock_guard lock(readers_mutex_);
    readers_.emplace(ticket, std::move(reader));
  }
  sent_.emplace(ticket, std::move(request));
  if (!service_.gotourl(receiver_, ticket, std::move(url), kind)) {
    // Not made: reported later as a failed request, so the crawl asks again.
    post_([this, alive = std::weak_ptr<int>(alive_), ticket] {
      // read_ahead also takes the source out of `readers_`, so a refused request leaves no entry
      // in either map.
      if (alive.lock()) arrived(read_ahead(Fetched::failure(ticket)));
    });
  }
}

void CrawlRun::share(const KeywordTable& table, std::string_view seed) {
  if (on_share) on_share(table, seed);
}

CrawlRun::Arrival CrawlRun::read_ahead(Fetched fetched) {
  std::shared_ptr<const KeywordSource> reader;
  {
    // Held only while the source is taken out, so that reading a long page does not block gotourl
    // on the owner's thread.
    const std::lock_guard lock(readers_mutex_);
    if (auto taken = readers_.extract(fetched.ticket)) reader = std::move(taken.mapped());
  }
  // The body is moved, not copied; `hold` keeps its bytes counted until it is read.
  Arrival arrival{fetched.ticket,
                  PageReply{fetched.ok, std::move(fetched.body), std::move(fetched.final_url),
                            fetched.status, std::move(fetched.content_type)},
                  std::move(fetched.hold)};
  if (!reader || !arrival.reply.ok) return arrival;
  PageReply& reply = arrival.reply;
  try {
    // Only the body is moved into the source's copy; the address, status and type are copied
    // because the reply still carries them to the crawl.
    reply.reading = reader->read(
        PageReply{true, std::move(reply.body), reply.final_url, reply.status, reply.content_type});
  } catch (const std::exception&) {
    // Unread (no memory for it): a failed request, asked again.
    reply.ok = false;
    reply.reading.reset();
  }
  reply.body = {};
  // Once read, the body is gone, so its bytes stop counting here instead of when the owner gets to
  // the task.
  arrival.hold.release();
  return arrival;
}

void CrawlRun::arrived(Arrival arrival) {
  const auto it = sent_.find(arrival.ticket);
  if (it == sent_.end()) return;
  const Tmyhttpget request = std::move(it->second);
  // Erased before handle runs, so a request the crawl may make from there cannot invalidate the
  // iterator.
  sent_.erase(it);
  handle(request, std::move(arrival.reply));
}

PageOutcome CrawlRun::handle(const Tmyhttpget& request, PageReply reply) {
  // Read when the page is handled, not when it was asked for, so a seed edited in between counts.
  // Without a reader the filter is on and the seed empty.
  const Inputs now = inputs_ ? inputs_() : Inputs{};
  const PageOutcome outcome = crawl_.page(request, std::move(reply), now.filter_on, now.seed);
  // The crawl is over: so is its browser.
  if (receiver_.browser() && crawl_.end() != CrawlEnd::running) close_browser();
  if (!outcome.set_aside && on_page) on_page(outcome);
  return outcome;
}

}  // namespace vantorel
