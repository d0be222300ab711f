// Cost of a results page arriving when the keyword table is already a million rows long: the
// core merge (Crawl::page) plus telling the list's model, per page; the main window shown with
// a crawl running, per page at a page every 100 ms and at its longest (CPU and wall time)
// while the table grows to two million rows; and the resident memory of the main window
// holding a million rows of 12-byte keywords. The merge and the running crawl are measured
// with small pages (the markup alone) and with real-size ones (a real results page of 1.3 MB,
// UTF-8, around the markup). Prints each window figure beside its target at the end.
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMetaEnum>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/desktop_seam.h"
#include "mining/Unit2.h"
#include "mining/core/crawl.h"
#include "mining/keyword_list_view.h"
#include "mining/keyword_table_model.h"
#include "support/search_service.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace {

using vantorel::Crawl;
using vantorel::CrawlEnd;
using vantorel::CrawlHost;
using vantorel::KeywordTableModel;
using vantorel::TForm2;
using vantorel::Tmyhttpget;
using vantorel::testing::real_size_page;
using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;
using vantorel::testing::without_reader_marks;

constexpr std::int32_t kRows = 1'000'000;
constexpr int kPerPage = 10;
constexpr int kTimedPages = 10'000;

const std::string& seed() {
  static const std::string s = vantorel::gbk("工具");
  return s;
}

// The keywords' characters: 3,666 of the level-one hanzi (the most common ones), a fixed set
// as real keywords have.
constexpr std::uint64_t kLeads = 39, kTrails = 94, kBase = kLeads * kTrails;

// The n-th distinct 12-byte keyword: the seed, then four level-one hanzi spelling n, the first
// one changing from row to row.
std::string keyword(std::uint64_t n) {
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

// A real results page (UTF-8, 1.3 MB), its readers' markers made into other words; empty when
// the fixtures are missing.
const std::string& filler() {
  static const std::string f = [] {
    std::ifstream in(std::filesystem::path(VANTOREL_SERP_DIR) / "baidu-2024-05.html",
                     std::ios::binary);
    return without_reader_marks(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }();
  return f;
}

Tmyhttpget seed_request(const Crawl& crawl) {
  return {"http://127.0.0.1/s?wd=", vantorel::kNoRowTag, crawl.generation, 0};
}

Tmyhttpget row_request(const Crawl& crawl, std::int32_t row) {
  return {"http://127.0.0.1/s?wd=", std::to_string(row), crawl.generation,
          crawl.table().serial(row)};
}

// Fills the core table with `rows` keywords through the page handler, a page at a time.
bool fill(Crawl& crawl, std::int32_t rows = kRows) {
  for (std::uint64_t first = 0; first < static_cast<std::uint64_t>(rows); first += kPerPage) {
    crawl.page(seed_request(crawl), page(first, kPerPage), true, seed());
  }
  return crawl.table().row_count() == rows;
}

// Pages of keywords not yet in a table of `rows` rows; real-size ones in UTF-8 when asked.
std::vector<std::string> timed_pages(std::int32_t rows, bool real_size, int count) {
  std::vector<std::string> pages;
  pages.reserve(static_cast<std::size_t>(count));
  for (int p = 0; p < count; ++p) {
    std::string gbk_page = page(static_cast<std::uint64_t>(rows) + p * kPerPage, kPerPage);
    pages.push_back(real_size ? real_size_page(gbk_page, filler()) : std::move(gbk_page));
  }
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

// The core merge and the model's notice, no view attached; range(0) 1: real-size pages.
void BM_MergePageIntoModel(benchmark::State& state) {
  const bool real_size = state.range(0) != 0;
  if (real_size && filler().empty()) {
    state.SkipWithError("the real results pages are missing");
    return;
  }
  NoNetwork host;
  Crawl crawl(host, "127.0.0.1:9");
  if (!fill(crawl)) {
    state.SkipWithError("the table was not filled");
    return;
  }
  KeywordTableModel model(crawl.table());
  // Real-size pages take 1.3 MB each: fewer of them, used again once read (the rows they add
  // then are seen, so the merge is timed on pages of new rows only for the small pages).
  std::vector<std::string> pages = timed_pages(kRows, real_size, real_size ? 200 : kTimedPages);
  std::vector<double> us;
  us.reserve(pages.size());
  std::size_t p = 0;
  for (auto _ : state) {
    const std::int32_t row = static_cast<std::int32_t>(p * 97 % kRows);
    const auto t0 = std::chrono::steady_clock::now();
    std::string body = real_size ? pages[p % pages.size()] : std::move(pages[p]);
    const auto outcome = crawl.page(row_request(crawl, row), std::move(body), true, seed());
    model.rows_appended();
    model.count_changed(outcome.counted_row);
    const auto t1 = std::chrono::steady_clock::now();
    const bool fresh = p < pages.size();
    if ((fresh && outcome.rows_added != kPerPage) || outcome.counted_row != row) {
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

// A thread's CPU time, in milliseconds.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The window's thread's CPU by what it went to, while switched on: each event the loop hands
// out, by its type and the object it goes to, and within those each widget's painting.
class CostedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  void record(bool on) {
    if (on) {
      costs_.clear();
      wakes_ = 0;
      if (!counting_wakes_) {
        counting_wakes_ = true;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                         this, [this] { wakes_ += on_ ? 1 : 0; });
      }
    }
    on_ = on;
  }
  const std::map<std::string, double>& costs() const { return costs_; }
  // How often the loop woke from waiting while switched on.
  long wakes() const { return wakes_; }

  bool notify(QObject* receiver, QEvent* event) override {
    const bool top = depth_ == 0;
    if (!on_ || (!top && event->type() != QEvent::Paint)) return pass_on(receiver, event);
    // Named before it is handed on: the receiver may be gone after.
    std::string what =
        top ? std::string(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())) + " to " +
                  name_of(receiver)
            : "  painting " + name_of(receiver);
    const double t0 = thread_cpu_ms();
    const bool handled = pass_on(receiver, event);
    costs_[what] += thread_cpu_ms() - t0;
    return handled;
  }

 private:
  static std::string name_of(const QObject* object) {
    const QString name = object->objectName();
    return name.isEmpty() ? object->metaObject()->className() : name.toStdString();
  }
  bool pass_on(QObject* receiver, QEvent* event) {
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    return handled;
  }

  bool on_ = false;
  bool counting_wakes_ = false;
  long wakes_ = 0;
  int depth_ = 0;
  std::map<std::string, double> costs_;
};

CostedApplication* costed_application() { return static_cast<CostedApplication*>(qApp); }

// Runs the event loop for a span, waiting for events as the program's own loop does.
void run_events_for(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

template <typename T>
T* control(QWidget& form, const char* name) {
  return form.findChild<T*>(QString::fromLatin1(name));
}

// A local search service whose page for the i-th keyword (i below `walked`) lists ten
// keywords after the first `rows` ones, so that each page the walk brings adds ten rows.
std::map<std::string, SearchNode> walk_graph(std::int32_t rows, int walked) {
  std::map<std::string, SearchNode> graph;
  for (int i = 0; i < walked; ++i) {
    SearchNode node;
    for (int k = 0; k < kPerPage; ++k)
      node.related.push_back(vantorel::gbk_to_utf8(
          keyword(static_cast<std::uint64_t>(rows) + static_cast<std::uint64_t>(i) * kPerPage +
                  static_cast<std::uint64_t>(k))));
    node.count = std::to_string(i + 1);
    graph[vantorel::gbk_to_utf8(keyword(static_cast<std::uint64_t>(i)))] = std::move(node);
  }
  return graph;
}

// The main window shown with a crawl running against the local search service: the walk every
// 100 ms, no expansion and no share, as a user would start it. Start empties the table; the
// core is then filled to `rows` rows, and the last page of the fill goes through the window's
// page handler, which shows them all (the first rows of a crawl are shown at once).
class RunningWindow {
 public:
  RunningWindow(std::int32_t rows, int walked, bool real_size = false)
      : service_(walk_graph(rows, walked)), form_(service_.host()) {
    if (real_size) service_.use_real_size_pages(filler());
    form_.show();
    QCoreApplication::processEvents();
    control<QCheckBox>(form_, "chk2")->setChecked(false);
    control<QCheckBox>(form_, "chk4")->setChecked(false);
    control<QSlider>(form_, "TrackBar1")->setValue(100);
    form_.btn1Click();
    Crawl& crawl = form_.crawl();
    for (std::uint64_t first = 0; first + kPerPage < static_cast<std::uint64_t>(rows);
         first += kPerPage)
      crawl.page(seed_request(crawl), page(first, kPerPage), true, seed());
    if (rows > 0) {
      form_.getstr(seed_request(crawl),
                   page(static_cast<std::uint64_t>(rows - kPerPage), kPerPage));
    }
    QCoreApplication::processEvents();
    draw_every_character();
  }

  TForm2& form() { return form_; }
  Crawl& crawl() { return form_.crawl(); }
  bool running() const { return const_cast<TForm2&>(form_).crawl().end() == CrawlEnd::running; }
  std::int32_t shown() {
    return control<vantorel::KeywordListView>(form_, "lv1")->model()->rowCount();
  }

 private:
  // A crawl's window draws its rows as they come and shows the keyword of every row its walk
  // visits, so by a million rows it has drawn (and its fonts hold the glyphs of) every
  // character its keywords use, in the list and in the status. The fill went to the core, past
  // the screen: the list now draws the rows that hold each character once and the status shows
  // their keywords as the walk would, then the list goes back to the end of the table.
  void draw_every_character() {
    auto* list = control<vantorel::KeywordListView>(form_, "lv1");
    auto* status = control<QLabel>(form_, "panel1");
    const QString status_before = status->text();
    const int step = std::max(1, list->viewport()->height() / list->rowHeight());
    const int rows = std::min<int>(list->model()->rowCount(), static_cast<int>(kBase));
    for (int top = 0; top < rows; top += step) {
      list->scrollTo(list->model()->index(top, 0), QAbstractItemView::PositionAtTop);
      list->viewport()->repaint();
    }
    for (int row = 0; row < rows; ++row) {
      status->setText(QStringLiteral("正在查询....") +
                      QString::fromStdString(vantorel::gbk_to_utf8(keyword(row))));
      status->repaint();
    }
    status->setText(status_before);
    list->scrollToBottom();
    QCoreApplication::processEvents();
  }

  SearchService service_;
  TForm2 form_;
};

// The target beside each figure, printed after the benchmarks.
std::vector<std::string>& summary() {
  static std::vector<std::string> lines;
  return lines;
}

void add_summary(const char* what, double figure, const char* unit, double target) {
  char line[256];
  std::snprintf(line, sizeof line, "%-62s %9.3f %s   target <= %g %s   %s", what, figure, unit,
                target, unit, figure <= target ? "met" : "NOT MET");
  summary().emplace_back(line);
}

// A crawl running on a million rows, its walk bringing a page every 100 ms from the local
// search service, each page adding ten rows and setting a count: the window's thread's CPU over
// some seconds of it (tick, page, the list's notices at most every 100 ms, repaints), per page.
void BM_RunningCrawlPerPage(benchmark::State& state) {
  constexpr int kSeconds = 20;
  const bool real_size = state.range(0) != 0;
  if (real_size && filler().empty()) {
    state.SkipWithError("the real results pages are missing");
    return;
  }
  RunningWindow window(kRows, 40 * kSeconds, real_size);
  // The walk may have brought its first pages while the list drew.
  if (window.crawl().table().row_count() < kRows || window.shown() < kRows || !window.running()) {
    state.SkipWithError("the running crawl was not set up");
    return;
  }
  // The walk's first pages settle in before the measured span.
  run_events_for(std::chrono::seconds(1));
  double cpu_ms = 0;
  std::int32_t pages = 0;
  for (auto _ : state) {
    const std::int32_t rows_before = window.crawl().table().row_count();
    const double cpu0 = thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    costed_application()->record(true);
    run_events_for(std::chrono::seconds(kSeconds));
    costed_application()->record(false);
    const double cpu1 = thread_cpu_ms();
    const auto t1 = std::chrono::steady_clock::now();
    pages = (window.crawl().table().row_count() - rows_before) / kPerPage;
    cpu_ms = cpu1 - cpu0;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (pages < kSeconds * 5 || !window.running()) {
    state.SkipWithError("the walk did not bring a page every 100 ms");
    return;
  }
  // What the screen holds now (the window's backing store, so a repaint that missed something
  // shows), for a look at the list after a batched crawl.
  if (const char* path = std::getenv("VANTOREL_WINDOW_GRAB"); path && *path) {
    // The span may end between a showing's scroll and its repaint: the repaint first.
    QCoreApplication::sendPostedEvents();
    window.form().screen()->grabWindow(window.form().winId()).save(QString::fromLocal8Bit(path));
  }
  const double per_page = cpu_ms / pages;
  state.counters["pages"] = pages;
  state.counters["cpu_per_page_ms"] = per_page;
  state.counters["shown_rows"] = window.shown();
  add_summary(real_size ? "CPU per page, 1M rows, real-size pages every 100 ms (window's thread)"
                        : "CPU per page, 1M rows, small pages every 100 ms (window's thread)",
              per_page, "ms", 0.5);
  // Where it went, per page: the events that took a hundredth of it or more, then the
  // paintings within them; the rest is the loop's own waiting and waking.
  std::vector<std::pair<double, std::string>> events, paintings;
  double in_events = 0;
  for (const auto& [what, ms] : costed_application()->costs()) {
    if (what.front() != ' ') in_events += ms;
    if (ms >= cpu_ms / 100) (what.front() == ' ' ? paintings : events).emplace_back(ms, what);
  }
  events.emplace_back(cpu_ms - in_events, "outside events (the loop waiting and waking)");
  for (auto* group : {&events, &paintings}) {
    std::sort(group->rbegin(), group->rend());
    for (const auto& [ms, what] : *group) {
      char line[256];
      std::snprintf(line, sizeof line, "  %-60s %9.3f ms", what.c_str(), ms / pages);
      summary().emplace_back(line);
    }
  }
  char wakes[256];
  std::snprintf(wakes, sizeof wakes, "  %-60s %9.2f", "times the loop woke, per page",
                static_cast<double>(costed_application()->wakes()) / pages);
  summary().emplace_back(wakes);
}

// A crawl running while the table grows from empty to two million rows, pages handed to the
// window's page handler back to back with the event processing after each (so the list's
// notices come every 100 ms, each carrying many pages' rows): the window's thread's CPU per
// page, the longest one showing any pause that comes with growing (the seen set, the rows, the
// view).
void BM_RunningCrawlGrowing(benchmark::State& state) {
  constexpr std::int32_t kGrowTo = 2'000'000;
  RunningWindow window(0, 0);
  Crawl& crawl = window.crawl();
  std::vector<double> us;
  us.reserve(kGrowTo / kPerPage);
  double longest_us = 0;
  double longest_at = 0;
  double longest_page_wall_us = 0;  // the wall time of the page of the longest CPU
  double longest_wall_us = 0;
  for (auto _ : state) {
    for (std::uint64_t first = 0; first < static_cast<std::uint64_t>(kGrowTo); first += kPerPage) {
      std::string body = page(first, kPerPage);
      const std::int32_t rows = crawl.table().row_count();
      const std::int32_t row = rows == 0 ? 0 : static_cast<std::int32_t>(first * 7 % rows);
      const Tmyhttpget request = rows == 0 ? seed_request(crawl) : row_request(crawl, row);
      const double t0 = thread_cpu_ms();
      const auto w0 = std::chrono::steady_clock::now();
      window.form().getstr(request, std::move(body));
      QCoreApplication::processEvents();
      const double t1 = thread_cpu_ms();
      const double wall_us =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count();
      us.push_back((t1 - t0) * 1e3);
      longest_wall_us = std::max(longest_wall_us, wall_us);
      if (us.back() > longest_us) {
        longest_us = us.back();
        longest_at = static_cast<double>(crawl.table().row_count());
        longest_page_wall_us = wall_us;
      }
    }
  }
  if (crawl.table().row_count() != kGrowTo || !window.running()) {
    state.SkipWithError("the table did not grow as expected");
    return;
  }
  state.counters["longest_at_rows"] = longest_at;
  state.counters["longest_page_wall_us"] = longest_page_wall_us;
  state.counters["longest_wall_us"] = longest_wall_us;
  report_percentiles(state, us);
  add_summary("Longest page, growing to 2M rows (window's thread CPU)", longest_us / 1e3, "ms", 16);
  add_summary("  the same page's wall time", longest_page_wall_us / 1e3, "ms", 16);
  add_summary("Longest page by wall time, growing to 2M rows", longest_wall_us / 1e3, "ms", 16);
}

// A click on the count column's header of the main window holding a stopped crawl of four
// million rows, counts from 0 to 10^8 in random order: the sort, the journal's record and the
// list's reset, to the list repainted; wall and CPU time of the window's thread. Each click
// sorts rows that stand in discovery order (a click on the serial's header first, untimed).
void BM_SortClickToRepainted(benchmark::State& state) {
  constexpr std::int32_t kSortRows = 4'000'000;
  // Started, so that the crawl has its journal, as a crawl just finished has; filled through
  // the core.
  auto form = std::make_unique<TForm2>("127.0.0.1:9");
  form->show();
  QCoreApplication::processEvents();
  control<QCheckBox>(*form, "chk2")->setChecked(false);
  control<QCheckBox>(*form, "chk4")->setChecked(false);
  form->btn1Click();
  Crawl& crawl = form->crawl();
  for (std::uint64_t first = 0; first + kPerPage < static_cast<std::uint64_t>(kSortRows);
       first += kPerPage)
    crawl.page(seed_request(crawl), page(first, kPerPage), true, seed());
  form->getstr(seed_request(crawl), page(kSortRows - kPerPage, kPerPage));
  std::mt19937_64 random(3);
  for (std::int32_t i = 0; i < crawl.table().row_count(); ++i) {
    crawl.table().set_count(i, std::to_string(random() % 100'000'000));
  }
  // Stopped, and taken as complete, as a crawl whose walk reached its end is.
  form->btn2Click();
  crawl.table().querydone = 1;
  QCoreApplication::processEvents();
  auto* list = control<vantorel::KeywordListView>(*form, "lv1");
  if (crawl.table().row_count() != kSortRows || list->model()->rowCount() != kSortRows ||
      crawl.table().querydone != 1) {
    state.SkipWithError("the table was not filled");
    return;
  }
  std::vector<double> wall_ms, cpu_ms;
  for (auto _ : state) {
    form->lv1ColumnClick(KeywordTableModel::kSerial);
    QCoreApplication::processEvents();
    const double c0 = thread_cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    form->lv1ColumnClick(KeywordTableModel::kCount);
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    cpu_ms.push_back(thread_cpu_ms() - c0);
    wall_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const auto first = crawl.table().count_cell(0);
  const auto last = crawl.table().count_cell(kSortRows - 1);
  if (!first.is_number || !last.is_number || first.number > last.number) {
    state.SkipWithError("the table was not sorted by count");
    return;
  }
  std::sort(wall_ms.begin(), wall_ms.end());
  std::sort(cpu_ms.begin(), cpu_ms.end());
  state.counters["median_wall_ms"] = wall_ms[wall_ms.size() / 2];
  state.counters["median_cpu_ms"] = cpu_ms[cpu_ms.size() / 2];
  state.counters["max_wall_ms"] = wall_ms.back();
  add_summary("Click on the count header to repainted, 4M rows (median wall)",
              wall_ms[wall_ms.size() / 2], "ms", 100);
  add_summary("  the longest of the clicks (wall)", wall_ms.back(), "ms", 100);
}

BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortClickToRepainted)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergePageIntoModel)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kTimedPages)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningCrawlPerPage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningCrawlGrowing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window's journal goes to a folder of the bench's own, and no restore is offered.
  const vantorel::testing::TempDir state;
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state.path().string()));
  vantorel::set_ask_question([](QWidget*, const QString&) { return false; });
  CostedApplication app(argc, argv);
  if (argc == 2 && std::string(argv[1]) == kMemoryChild) return measure_window_memory() ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!summary().empty()) std::printf("\nThe window against its targets:\n");
  for (const std::string& line : summary()) std::printf("%s\n", line.c_str());
  return 0;
}
