// Cost of a results page arriving when the keyword table is already a million rows long: the
// core merge (Crawl::page) plus telling the list's model, per page; the same with the main
// window shown and repainted; and the resident memory of the main window holding a million rows
// of 12-byte keywords.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mining/Unit2.h"
#include "mining/core/crawl.h"
#include "mining/keyword_table_model.h"
#include "text/gbk_codec.h"

namespace {

using vantorel::Crawl;
using vantorel::CrawlHost;
using vantorel::KeywordTableModel;
using vantorel::TForm2;
using vantorel::Tmyhttpget;

constexpr std::int32_t kRows = 1'000'000;
constexpr int kPerPage = 10;
constexpr int kTimedPages = 10'000;

const std::string& seed() {
  static const std::string s = vantorel::gbk("工具");
  return s;
}

// The n-th distinct 12-byte keyword: the seed, then four level-one hanzi spelling n.
std::string keyword(std::uint64_t n) {
  constexpr std::uint64_t kLeads = 39, kTrails = 94, kBase = kLeads * kTrails;
  std::string k = seed();
  for (int unit = 0; unit < 4; ++unit) {
    const std::uint64_t d = n % kBase;
    n /= kBase;
    k.push_back(static_cast<char>(0xB0 + d / kTrails));
    k.push_back(static_cast<char>(0xA1 + d % kTrails));
  }
  return k;
}

// A GBK results page in the line-based markup with the related searches first..first+count-1
// and a result figure.
std::string page(std::uint64_t first, int count) {
  static const std::string head = vantorel::gbk(
      "<html><body><div class=\"nums\">百度为您找到相关结果约1,234,000个</div>\n"
      "<div id=\"rs\"><div class=\"tt\">相关搜索</div><table><tr><th>");
  static const std::string tail = "          </table></div></body></html>";
  std::string p = head;
  for (int i = 0; i < count; ++i) {
    p += "<a href=\"/s?wd=" + std::to_string(i) + "\">";
    p += keyword(first + static_cast<std::uint64_t>(i));
    p += "</a>\n";
  }
  p += tail;
  return p;
}

Tmyhttpget seed_request(const Crawl& crawl) {
  return {"http://127.0.0.1/s?wd=", vantorel::kNoRowTag, crawl.generation, 0};
}

Tmyhttpget row_request(const Crawl& crawl, std::int32_t row) {
  return {"http://127.0.0.1/s?wd=", std::to_string(row), crawl.generation, 0};
}

// Fills the core table with `rows` keywords through the page handler, a page at a time.
bool fill(Crawl& crawl, std::int32_t rows = kRows) {
  for (std::uint64_t first = 0; first < static_cast<std::uint64_t>(rows); first += kPerPage) {
    crawl.page(seed_request(crawl), page(first, kPerPage), true, seed());
  }
  return crawl.table().row_count() == rows;
}

// Pages of keywords not yet in a table of `rows` rows.
std::vector<std::string> timed_pages(std::int32_t rows = kRows) {
  std::vector<std::string> pages;
  pages.reserve(kTimedPages);
  for (int p = 0; p < kTimedPages; ++p)
    pages.push_back(page(static_cast<std::uint64_t>(rows) + p * kPerPage, kPerPage));
  return pages;
}

struct NoNetwork : CrawlHost {
  void gotourl(Tmyhttpget) override {}
};

// VmRSS (or another field) of /proc/self/status, in bytes; -1 when it cannot be read.
std::int64_t status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

void report_percentiles(benchmark::State& state, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p90_us"] = us[us.size() * 9 / 10];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}

// The main window shown, its table filled to a million rows of 12-byte keywords by pages, the
// list repainted at the end of the table. Runs in a child process of its own (this program
// started again with kMemoryChild), so that every repetition starts from a fresh heap.
constexpr const char* kMemoryChild = "--window-memory-child";

struct WindowMemory {
  double rss_mb = -1;
  double rss_before_window_mb = -1;
  double peak_rss_mb = -1;
};

// The child's part: prints the three figures on one line; false when the table was not filled.
bool measure_window_memory() {
  const std::int64_t before = status_bytes("VmRSS");
  auto form = std::make_unique<TForm2>("127.0.0.1:9");
  form->show();
  QCoreApplication::processEvents();
  Crawl& crawl = form->crawl();
  // All pages but the last go to the core; the last one, through the window's page handler,
  // publishes every row to the list at once.
  for (std::uint64_t first = 0; first + kPerPage < static_cast<std::uint64_t>(kRows);
       first += kPerPage)
    crawl.page(seed_request(crawl), page(first, kPerPage), true, seed());
  form->getstr(seed_request(crawl), page(kRows - kPerPage, kPerPage));
  QCoreApplication::processEvents();
  const std::int64_t after = status_bytes("VmRSS");
  const std::int64_t peak = status_bytes("VmHWM");
  if (crawl.table().row_count() != kRows || before < 0 || after < 0) return false;
  std::printf("%.3f %.3f %.3f\n", static_cast<double>(after) / 1e6,
              static_cast<double>(before) / 1e6, static_cast<double>(peak) / 1e6);
  return true;
}

void BM_WindowMemory(benchmark::State& state) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    state.SkipWithError("/proc/self/exe cannot be read");
    return;
  }
  self[n] = '\0';
  const std::string command = std::string("'") + self + "' " + kMemoryChild;
  WindowMemory m;
  for (auto _ : state) {
    FILE* child = popen(command.c_str(), "r");
    const int read = child ? std::fscanf(child, "%lf %lf %lf", &m.rss_mb, &m.rss_before_window_mb,
                                         &m.peak_rss_mb)
                           : 0;
    if (!child || pclose(child) != 0 || read != 3) {
      state.SkipWithError("the child process did not report the window's memory");
      return;
    }
  }
  state.counters["rows"] = kRows;
  state.counters["rss_MB"] = m.rss_mb;
  state.counters["rss_before_window_MB"] = m.rss_before_window_mb;
  state.counters["peak_rss_MB"] = m.peak_rss_mb;
}

// The core merge and the model's notice, no view attached.
void BM_MergePageIntoModel(benchmark::State& state) {
  NoNetwork host;
  Crawl crawl(host, "127.0.0.1:9");
  if (!fill(crawl)) {
    state.SkipWithError("the table was not filled");
    return;
  }
  KeywordTableModel model(crawl.table());
  std::vector<std::string> pages = timed_pages();
  std::vector<double> us;
  us.reserve(pages.size());
  std::size_t p = 0;
  for (auto _ : state) {
    const std::int32_t row = static_cast<std::int32_t>(p * 97 % kRows);
    const auto t0 = std::chrono::steady_clock::now();
    const auto outcome = crawl.page(row_request(crawl, row), std::move(pages[p]), true, seed());
    model.rows_appended();
    model.count_changed(outcome.counted_row);
    const auto t1 = std::chrono::steady_clock::now();
    if (outcome.rows_added != kPerPage || outcome.counted_row != row) {
      state.SkipWithError("a page did not merge as expected");
      return;
    }
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
    ++p;
  }
  state.counters["rows_at_end"] = model.rowCount();
  report_percentiles(state, std::move(us));
}

// The window's page handler with the window shown, then the event processing that lays out
// and repaints the list (auto-scroll on, so every page scrolls to the new last row), with the
// table at state.range(0) rows.
void BM_MergePageIntoShownWindow(benchmark::State& state) {
  const auto rows = static_cast<std::int32_t>(state.range(0));
  TForm2 form("127.0.0.1:9");
  form.show();
  Crawl& crawl = form.crawl();
  if (!fill(crawl, rows)) {
    state.SkipWithError("the table was not filled");
    return;
  }
  form.getstr(seed_request(crawl), page(0, 1));  // publishes the rows to the list
  QCoreApplication::processEvents();
  std::vector<std::string> pages = timed_pages(rows);
  std::vector<double> us;
  us.reserve(pages.size());
  std::size_t p = 0;
  for (auto _ : state) {
    const std::int32_t row = static_cast<std::int32_t>(p * 97 % static_cast<std::size_t>(rows));
    const std::int32_t rows_before = crawl.table().row_count();
    const auto t0 = std::chrono::steady_clock::now();
    form.getstr(row_request(crawl, row), std::move(pages[p]));
    QCoreApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    if (crawl.table().row_count() != rows_before + kPerPage) {
      state.SkipWithError("a page did not merge as expected");
      return;
    }
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(seconds);
    us.push_back(seconds * 1e6);
    ++p;
  }
  report_percentiles(state, std::move(us));
}

// The window shown while its table grows from empty to two million rows, every page through
// the window's page handler and the event processing after it: the longest single page shows
// any pause that comes with growing (the seen set, the rows, the view).
void BM_ShownWindowGrowing(benchmark::State& state) {
  constexpr std::int32_t kGrowTo = 2'000'000;
  TForm2 form("127.0.0.1:9");
  form.show();
  QCoreApplication::processEvents();
  Crawl& crawl = form.crawl();
  std::vector<double> us;
  us.reserve(kGrowTo / kPerPage);
  double longest_us = 0;
  double longest_at = 0;
  for (auto _ : state) {
    for (std::uint64_t first = 0; first < static_cast<std::uint64_t>(kGrowTo); first += kPerPage) {
      std::string body = page(first, kPerPage);
      const auto t0 = std::chrono::steady_clock::now();
      form.getstr(seed_request(crawl), std::move(body));
      QCoreApplication::processEvents();
      const auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      if (us.back() > longest_us) {
        longest_us = us.back();
        longest_at = static_cast<double>(crawl.table().row_count());
      }
    }
  }
  if (crawl.table().row_count() != kGrowTo) {
    state.SkipWithError("the table did not grow as expected");
    return;
  }
  state.counters["longest_at_rows"] = longest_at;
  report_percentiles(state, std::move(us));
}

BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePageIntoModel)
    ->Iterations(kTimedPages)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergePageIntoShownWindow)
    ->Arg(10'000)
    ->Arg(kRows)
    ->Arg(4'000'000)
    ->Iterations(kTimedPages)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShownWindowGrowing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 2 && std::string(argv[1]) == kMemoryChild) return measure_window_memory() ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
