// One driver for a crawl, shared by the main window and vantorel-cli: it owns the crawl, makes
// the crawl's requests through the process's fetch service (or a service of its own), and hands
// every page or failure back to the crawl on the owner's thread through the owner's `Post`. The
// owner wires its clock or timers to the ticks and shows what the crawl holds; it does nothing else
// with pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mining/core/crawl.h"
#include "mining/run/fetch_service.h"
#include "net/get_pool.h"

namespace vantorel {

class CrawlRun final : private CrawlHost {
 public:
  // Runs `task` later on the owner's thread; called on the network thread.
  using Post = std::function<void(std::function<void()> task)>;
  // What the page handler takes from the owner at the moment a page is handled.
  struct Inputs {
    bool filter_on = true;  // keywords must contain the seed
    std::string seed;       // the seed box's text now, GBK
  };
  using ReadInputs = std::function<Inputs()>;

  // Requests go through `service`, which other runs of the process may share and which must
  // outlive this one; `post` is called on the service's network thread (with
  // PoolThread::caller, on the thread that runs it).
  CrawlRun(FetchService& service, std::string baiduhost, Post post, ReadInputs inputs,
           Crawl::Clock clock = Crawl::steady_milliseconds);
  // With a service of its own, made with these limits and the search service's redirects.
  // With PoolThread::caller the owner runs the network in `run_network_until`, and `post` is
  // called on the owner's thread.
  CrawlRun(std::string baiduhost, Post post, ReadInputs inputs, GetLimits limits = {},
           Crawl::Clock clock = Crawl::steady_milliseconds, PoolThread thread = PoolThread::own);
  // Pages still in flight are abandoned: their answers are dropped, the service goes on.
  ~CrawlRun() override;
  CrawlRun(const CrawlRun&) = delete;
  CrawlRun& operator=(const CrawlRun&) = delete;

  Crawl& crawl() { return crawl_; }
  const Crawl& crawl() const { return crawl_; }

  // Pages through a browser (see BrowserFetcher): set before Start (or a resume), it holds
  // for the crawls that follow. The browser starts with the crawl's first page and quits when
  // the crawl ends or stops.
  std::optional<BrowserSetup> browser;
  // The browser could not be started: why. The crawl has been stopped.
  std::function<void(const std::string& why)> on_browser_failed;
  // The browser quits now, if one is open.
  void close_browser();
  // The open browser's peak memory so far, in bytes (0 without one); kept after it quits.
  std::size_t browser_peak_memory() const;
  // The open browser's WebDriver session, empty without one.
  std::string browser_session() const;

  // Told after every page or failure handled (not for pages of an earlier crawl).
  std::function<void(const PageOutcome&)> on_page;
  // The forum share at completion; returns when done.
  std::function<void(const KeywordTable&, std::string_view seed)> on_share;

  // The page handler, on the owner's thread.
  PageOutcome handle(const Tmyhttpget& request, PageReply reply);

  // Requests the service holds, of every run that shares it.
  std::size_t in_flight() const { return service_.in_flight(); }
  // The fetch service its requests go through (the process's, or its own).
  FetchService& fetch() { return service_; }
  // With PoolThread::caller: the service's transfers, on this thread, until `deadline`.
  void run_network_until(std::chrono::steady_clock::time_point deadline) {
    service_.run_until(deadline);
  }

 private:
  // With `own` when the run has a service of its own, else with `shared`.
  CrawlRun(std::unique_ptr<FetchService> own, FetchService* shared, std::string baiduhost,
           Post post, ReadInputs inputs, Crawl::Clock clock);

  void gotourl(Tmyhttpget request) override;
  bool has_room() const override { return service_.has_room(); }
  bool has_page_room() const override { return service_.has_room(receiver_); }
  // The search service's session cookie, which it sets on its home page and its verification
  // page.
  bool has_session_cookie() const override {
    return service_.has_cookie("BAIDUID_BFESS") || service_.has_cookie("BAIDUID");
  }
  void share(const KeywordTable& table, std::string_view seed) override;
  // An answer as the crawl takes it, and what keeps its body counted by the pool until then.
  struct Arrival {
    std::uint64_t ticket = 0;
    PageReply reply;
    BodyHold hold;
  };
  // On the thread the answer came on: the answer read by the source that asked for it, so
  // that the owner's thread only merges what it gave.
  Arrival read_ahead(Fetched fetched);
  void arrived(Arrival arrival);

  // Made only when no service is given; declared first, so it outlives the receiver.
  std::unique_ptr<FetchService> own_service_;
  FetchService& service_;
  Post post_;
  ReadInputs inputs_;
  Crawl crawl_;
  // Requests in flight by ticket; touched on the owner's thread only.
  std::unordered_map<std::uint64_t, Tmyhttpget> sent_;
  std::uint64_t next_ticket_ = 1;
  // The source that reads each request's answer, by ticket; taken on the network thread.
  std::mutex readers_mutex_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const KeywordSource>> readers_;
  mutable std::size_t browser_peak_ = 0;
  // Posted tasks check it, so none runs after the run is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Declared last, so closed first: no answer reaches the run once its members start to go.
  FetchService::Receiver receiver_;
};

}  // namespace vantorel
