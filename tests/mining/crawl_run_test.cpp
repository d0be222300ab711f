// The crawl's driver against a local search service: pages come back on the owner's thread,
// through the owner's queue, and nothing runs after the driver is gone; crawls sharing one
// fetch service each read their own pages.
#include "mining/run/crawl_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/page_handler.h"
#include "mining/core/reader_chain.h"
#include "mining/core/search_service.h"
#include "mining/run/fetch_service.h"
#include "support/search_service.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::SearchService;

// The owner's side: tasks posted from the network thread, run when the owner says.
class OwnerQueue {
 public:
  // The returned function holds a pointer to this queue, so the queue must outlive whoever posts.
  // The tests declare it before the CrawlRun, which is therefore destroyed first.
  CrawlRun::Post post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  // Runs what has arrived until `done` holds or ten seconds pass.
  bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::deque<std::function<void()>> ready;
      {
        std::lock_guard lock(mutex_);
        // Takes the whole batch under the lock and runs it without: a task that posts again would
        // otherwise lock the same mutex twice on one thread. What arrives meanwhile waits for the
        // next round.
        ready.swap(tasks_);
      }
      for (auto& task : ready) task();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

TEST(CrawlRun, HandsPagesToTheCrawlOnTheOwnersThread) {
  SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}, {"工具箱", {{}, "12"}}});
  OwnerQueue owner;
  CrawlRun run(service.host(), owner.post(), [] { return CrawlRun::Inputs{true, gbk("工具")}; });
  std::vector<std::thread::id> threads;
  // Set before start, so the first page is already recorded.
  run.on_page = [&](const PageOutcome&) { threads.push_back(std::this_thread::get_id()); };

  run.crawl().start(gbk("工具"), 500, false);
  ASSERT_TRUE(owner.run_until([&] { return run.crawl().table().row_count() == 2; }));
  // The seed's page gave two rows; this tick leads to the query for the first, 工具箱, whose page
  // brings the count 12. That makes two pages, hence two thread ids below.
  run.crawl().walk_tick(gbk("工具"), false);
  ASSERT_TRUE(owner.run_until([&] { return run.crawl().table().count(0) == "12"; }));

  EXPECT_EQ(threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
  EXPECT_EQ(run.in_flight(), 0u);
}

TEST(CrawlRun, AFailedRequestReachesTheCrawlAndIsMadeAgain) {
  SearchService service({{"工具", {{"工具箱"}, ""}}});
  service.fail("工具", 1);
  OwnerQueue owner;
  CrawlRun run(service.host(), owner.post(), [] { return CrawlRun::Inputs{true, gbk("工具")}; });
  int failures = 0;
  run.on_page = [&](const PageOutcome& outcome) { failures += outcome.failed ? 1 : 0; };

  run.crawl().start(gbk("工具"), 500, false);
  ASSERT_TRUE(owner.run_until([&] { return failures == 1; }));
  // The failed seed waits here until a tick asks for it again, so the service sees exactly two
  // queries.
  EXPECT_EQ(run.crawl().retries_waiting(), 1u);
  run.crawl().walk_tick(gbk("工具"), false);  // the seed again
  ASSERT_TRUE(owner.run_until([&] { return run.crawl().table().row_count() == 1; }));
  EXPECT_EQ(service.queries(), (std::vector<std::string>{"工具", "工具"}));
}

// A page waiting on the owner's queue keeps its place in the pool until the crawl has read it,
// so pages the owner has not got to yet count against the pool's limits.
TEST(CrawlRun, APageWaitingForTheOwnerKeepsItsPlaceInThePool) {
  SearchService service({{"工具", {{"工具箱"}, ""}}});
  OwnerQueue owner;
  GetLimits limits;
  limits.max_in_flight = 1;
  CrawlRun run(
      service.host(), owner.post(),
      [] {
        return CrawlRun::Inputs{true, gbk("工具")};
      },
      limits);
  run.crawl().start(gbk("工具"), 500, false);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (owner.waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  // The first answer (the home page, visited for the session cookie) waits for the owner and
  // keeps its place: the pool's only one.
  ASSERT_EQ(owner.waiting(), 1u);
  EXPECT_EQ(run.in_flight(), 1u);
  // The walk's ticks make the seed's request once the place is free.
  ASSERT_TRUE(owner.run_until([&] {
    if (run.crawl().table().row_count() == 1) return true;
    run.crawl().walk_tick(gbk("工具"), false);
    return false;
  }));
  EXPECT_EQ(run.in_flight(), 0u);
}

TEST(CrawlRun, NothingPostedRunsAfterTheRunIsGone) {
  SearchService service({{"工具", {{"工具箱"}, ""}}});
  OwnerQueue owner;
  int pages = 0;
  {
    CrawlRun run(service.host(), owner.post(), [] { return CrawlRun::Inputs{true, gbk("工具")}; });
    run.on_page = [&](const PageOutcome&) { ++pages; };
    run.crawl().start(gbk("工具"), 500, false);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls waiting() instead of calling run_until, which would run the task while the run still
    // exists.
    while (owner.waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(owner.waiting(), 1u);
  }
  // Runs the task left in the queue now that its CrawlRun is destroyed; it must do nothing, so
  // on_page is not called and pages stays 0.
  EXPECT_TRUE(owner.run_until([&] { return owner.waiting() == 0; }));
  EXPECT_EQ(pages, 0);
}

std::vector<std::string> keywords(const CrawlRun& run) {
  std::vector<std::string> all;
  const KeywordTable& table = run.crawl().table();
  for (std::int32_t i = 0; i < table.row_count(); ++i) all.push_back(table.keyword(i));
  return all;
}

// Bounded by the owners' queues' ten seconds.
bool wait_for(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Two crawls of one process on one service number their requests alike; each still reads only
// its own pages, on its own owner's queue. No seed filter, so a page read by the wrong crawl
// would show in its table.
TEST(CrawlRun, CrawlsSharingOneServiceEachReadTheirOwnPages) {
  SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}, {"手机", {{"手机壳"}, ""}}});
  FetchService fetch(GetLimits{}, search_redirects(service.host()));
  OwnerQueue owner_a;
  OwnerQueue owner_b;
  CrawlRun a(fetch, service.host(), owner_a.post(), [] { return CrawlRun::Inputs{false, ""}; });
  CrawlRun b(fetch, service.host(), owner_b.post(), [] { return CrawlRun::Inputs{false, ""}; });
  int pages_a = 0;
  int pages_b = 0;
  a.on_page = [&](const PageOutcome&) { ++pages_a; };
  b.on_page = [&](const PageOutcome&) { ++pages_b; };

  a.crawl().start(gbk("工具"), 500, false, false);
  b.crawl().start(gbk("手机"), 500, false, false);
  // Both answers come, each to its own owner's queue, before either is read.
  ASSERT_TRUE(wait_for([&] { return owner_a.waiting() + owner_b.waiting() == 2; }));
  EXPECT_EQ(owner_a.waiting(), 1u);
  EXPECT_EQ(owner_b.waiting(), 1u);
  EXPECT_EQ(fetch.in_flight(), 2u);  // each held until its crawl has read it
  ASSERT_TRUE(owner_a.run_until([&] { return pages_a == 1; }));
  ASSERT_TRUE(owner_b.run_until([&] { return pages_b == 1; }));
  EXPECT_EQ(keywords(a), (std::vector<std::string>{gbk("工具箱"), gbk("工具书")}));
  EXPECT_EQ(keywords(b), std::vector<std::string>{gbk("手机壳")});
  EXPECT_EQ(a.in_flight(), 0u);
}

// A crawl that goes while its page is on the way leaves the shared service as it was: its
// answer is dropped when it comes (nothing is posted to its owner), its place is given back,
// and another crawl on the service goes on.
TEST(CrawlRun, ACrawlGoneWithAPageInFlightLeavesTheSharedServiceWorking) {
  SearchService service({{"工具", {{"工具箱"}, ""}}, {"手机", {{"手机壳"}, ""}}});
  service.delay("工具", 300ms);
  GetLimits limits;
  limits.max_in_flight = 1;
  FetchService fetch(limits, search_redirects(service.host()));
  OwnerQueue gone_owner;
  OwnerQueue owner;
  {
    CrawlRun gone(fetch, service.host(), gone_owner.post(), [] {
      return CrawlRun::Inputs{true, gbk("工具")};
    });
    gone.crawl().start(gbk("工具"), 500, false);
    // The home page first, for the session cookie; then the seed's page, which stays out.
    ASSERT_TRUE(gone_owner.run_until([&] {
      gone.crawl().walk_tick(gbk("工具"), false);
      return service.queries().size() == 1;
    }));
    EXPECT_EQ(fetch.in_flight(), 1u);
  }
  ASSERT_TRUE(wait_for([&] { return fetch.in_flight() == 0; }));
  EXPECT_EQ(gone_owner.waiting(), 0u);

  CrawlRun stays(fetch, service.host(), owner.post(), [] {
    return CrawlRun::Inputs{true, gbk("手机")};
  });
  stays.crawl().start(gbk("手机"), 500, false);
  ASSERT_TRUE(owner.run_until([&] {
    if (stays.crawl().table().row_count() == 1) return true;
    stays.crawl().walk_tick(gbk("手机"), false);
    return false;
  }));
  EXPECT_EQ(keywords(stays), std::vector<std::string>{gbk("手机壳")});
  EXPECT_EQ(gone_owner.waiting(), 0u);
}

// The threads a source read its answers on.
struct ReadThreads {
  std::mutex mutex;
  std::vector<std::thread::id> ids;
  std::vector<std::thread::id> taken() {
    const std::lock_guard lock(mutex);
    return ids;
  }
};

// A source asking for the results page and reading its related searches, telling the thread it
// read them on.
class ThreadTellingSource final : public KeywordSource {
 public:
  ThreadTellingSource(std::string host, ReadThreads& threads)
      : host_(std::move(host)), threads_(threads) {}
  RowSource origin() const override { return RowSource::other; }
  const std::string& host() const override { return host_; }
  std::string address(std::string_view keyword) const override {
    return search_address(host_, keyword);
  }
  SourceReading read(PageReply reply) const override {
    {
      const std::lock_guard lock(threads_.mutex);
      threads_.ids.push_back(std::this_thread::get_id());
    }
    SourceReading out;
    out.keywords = default_page_reader().read(normalise_page(std::move(reply.body))).related;
    return out;
  }

 private:
  std::string host_;
  ReadThreads& threads_;
};

// Pages are read on the network thread, before they reach the owner's, which only merges
// what they gave.
TEST(CrawlRun, PagesAreReadBeforeTheyReachTheOwnersThread) {
  SearchService service({{"工具", {{"工具箱", "工具书"}, ""}}});
  OwnerQueue owner;
  CrawlRun run(service.host(), owner.post(), [] { return CrawlRun::Inputs{true, gbk("工具")}; });
  ReadThreads read_on;
  run.crawl().add_source([&](const SourceSetup& setup) {
    return std::make_unique<ThreadTellingSource>(setup.baiduhost, read_on);
  });
  run.crawl().start(gbk("工具"), 500, false);
  ASSERT_TRUE(owner.run_until([&] { return run.crawl().table().row_count() == 2; }));
  // The other source's request for the seed goes with the walk.
  run.crawl().walk_tick(gbk("工具"), false);
  ASSERT_TRUE(owner.run_until([&] { return !read_on.taken().empty() && owner.waiting() == 0; }));

  EXPECT_NE(read_on.taken().front(), std::this_thread::get_id());
  EXPECT_EQ(run.crawl().table().keyword(0), gbk("工具箱"));
}

}  // namespace
}  // namespace vantorel
