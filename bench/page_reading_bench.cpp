// Cost of reading a received results page: bringing it into GBK and taking its related searches
// and result figure, whole, reader by reader and step by step, on real pages read at run time
// from the fixtures folder (third-party pages: they stay outside the repository); and the
// readers on 50 MB pages built to be hostile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/container_reader.h"
#include "mining/core/line_reader.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"
#include "mining/core/table_reader.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

struct Page {
  std::string name;
  std::string bytes;
};

struct Pages {
  std::string dir = VANTOREL_SERP_DIR;
  std::string missing;     // why there is no page to read, when there is none
  std::vector<Page> utf8;  // the real pages, by name
  const Page* largest = nullptr;
  std::string largest_gbk;  // the largest page converted, for the GBK path and the steps
};

const Pages& pages() {
  static const Pages p = [] {
    Pages p;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(p.dir, ec)) {
      p.missing = "results pages folder " + p.dir + " not found";
      return p;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(p.dir, ec)) {
      if (!e.is_regular_file() || e.path().extension() != ".html") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      p.utf8.push_back({e.path().filename().string(), std::move(bytes)});
    }
    if (p.utf8.empty()) {
      p.missing = "no .html results page found in " + p.dir;
      return p;
    }
    std::sort(p.utf8.begin(), p.utf8.end(),
              [](const Page& a, const Page& b) { return a.name < b.name; });
    p.largest = &*std::max_element(p.utf8.begin(), p.utf8.end(), [](const Page& a, const Page& b) {
      return a.bytes.size() < b.bytes.size();
    });
    p.largest_gbk = utf8_to_gbk(p.largest->bytes);
    return p;
  }();
  return p;
}

// True (after marking the benchmark skipped) when there are no pages to read.
bool skip_without_pages(benchmark::State& state) {
  if (pages().largest != nullptr) return false;
  state.SkipWithError(pages().missing.c_str());
  return true;
}

std::string count_label(const std::string& name, const PageReading& r) {
  std::ostringstream s;
  s << name << " related=" << r.related.size() << " count=" << (r.count.set ? r.count.value : "-");
  return s.str();
}

// What a received body goes through: normalisation to GBK, then the reader. The body is copied
// outside the timed region, as the program moves a freshly received body in.
void read_received_page(benchmark::State& state, const std::string& name, const std::string& body,
                        const PageReader& reader = default_page_reader()) {
  state.SetLabel(count_label(name, reader.read(normalise_page(body))));
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = body;
    state.ResumeTiming();
    std::string gbk_page = normalise_page(std::move(received));
    PageReading reading = reader.read(gbk_page);
    benchmark::DoNotOptimize(gbk_page.data());
    benchmark::DoNotOptimize(reading);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["page_bytes"] = static_cast<double>(body.size());
}

void BM_ReadUtf8Page(benchmark::State& state, const Page* page) {
  if (skip_without_pages(state)) return;
  read_received_page(state, page->name, page->bytes);
}

// The largest page read by one reader alone, normalisation included: the container reader
// and the reader in use find the related searches a person sees on it.
void BM_ReadLargestPageWith(benchmark::State& state, const PageReader* reader) {
  if (skip_without_pages(state)) return;
  read_received_page(state, pages().largest->name, pages().largest->bytes, *reader);
}

// The largest page, already GBK, read by one reader alone: the reading without the conversion.
void BM_ReadLargestGbkPageWith(benchmark::State& state, const PageReader* reader) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest_gbk;
  state.SetLabel(count_label(pages().largest->name + " as GBK", reader->read(page)));
  for (auto _ : state) {
    PageReading reading = reader->read(page);
    benchmark::DoNotOptimize(reading);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

// The reader in use on the largest page, already GBK, beside the bound: one search over the
// same page for a marker it lacks ("找到相关结果", absent from pages since 2024), as the
// house's search (find_bytes) and glibc's memmem do it, and one memchr for a byte it lacks.
// Each is timed in turn in every iteration, so all see the same machine; the benchmark's time
// is the reading's, and `ratio` is the reading over the faster marker search.
void BM_ReadAgainstOneScan(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest_gbk;
  const std::string marker = gbk("找到相关结果");
  if (find_bytes(page, marker) != npos || std::memchr(page.data(), 0, page.size()) != nullptr) {
    state.SkipWithError("the largest page holds the bound's marker or byte 0");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d); };
  double read = 0;
  double by_find_bytes = 0;
  double by_memmem = 0;
  double by_memchr = 0;
  for (auto _ : state) {
    const char* data = page.data();
    benchmark::DoNotOptimize(data);
    const std::string_view view(data, page.size());
    const Clock::time_point t0 = Clock::now();
    PageReading reading = default_page_reader().read(view);
    benchmark::DoNotOptimize(reading);
    const Clock::time_point t1 = Clock::now();
    std::size_t hit = find_bytes(view, marker);
    benchmark::DoNotOptimize(hit);
    const Clock::time_point t2 = Clock::now();
    const void* found = memmem(view.data(), view.size(), marker.data(), marker.size());
    benchmark::DoNotOptimize(found);
    const Clock::time_point t3 = Clock::now();
    found = std::memchr(view.data(), 0, view.size());
    benchmark::DoNotOptimize(found);
    const Clock::time_point t4 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    read += us(t1 - t0).count();
    by_find_bytes += us(t2 - t1).count();
    by_memmem += us(t3 - t2).count();
    by_memchr += us(t4 - t3).count();
  }
  const double n = static_cast<double>(state.iterations());
  const double bound = std::min(by_find_bytes, by_memmem) / n;
  state.counters["read_us"] = read / n;
  state.counters["bound_us"] = bound;
  state.counters["ratio"] = read / n / bound;
  state.counters["find_bytes_us"] = by_find_bytes / n;
  state.counters["memmem_us"] = by_memmem / n;
  state.counters["memchr_us"] = by_memchr / n;
  state.SetLabel(pages().largest->name + " as GBK, bound: one marker search");
}

// The largest page as served (UTF-8) read as the crawl reads it, its conversion to GBK
// included, beside the bound: one memchr over the same served bytes for a byte they lack.
// `ratio` is the reading over that pass. The body is copied outside the timed spans, as the
// program moves a received body in.
void BM_ReadServedAgainstOneMemchr(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& served = pages().largest->bytes;
  if (std::memchr(served.data(), 0, served.size()) != nullptr) {
    state.SkipWithError("the largest page holds byte 0");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double read = 0;
  double by_memchr = 0;
  for (auto _ : state) {
    std::string received = served;
    benchmark::DoNotOptimize(received.data());
    const Clock::time_point t0 = Clock::now();
    std::string gbk_page = normalise_page(std::move(received));
    PageReading reading = default_page_reader().read(gbk_page);
    benchmark::DoNotOptimize(reading);
    const Clock::time_point t1 = Clock::now();
    const void* found = std::memchr(served.data(), 0, served.size());
    benchmark::DoNotOptimize(found);
    const Clock::time_point t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    read += std::chrono::duration<double, std::micro>(t1 - t0).count();
    by_memchr += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["read_us"] = read / n;
  state.counters["memchr_us"] = by_memchr / n;
  state.counters["ratio"] = read / by_memchr;
  state.SetLabel(pages().largest->name + " as served, bound: one memchr over it");
}

void BM_ReadGbkPage(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  read_received_page(state, pages().largest->name + " as GBK", pages().largest_gbk);
}

void BM_IsValidUtf8(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest->bytes;
  for (auto _ : state) {
    bool valid = is_valid_utf8(page);
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(pages().largest->name);
}

void BM_Utf8ToGbk(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest->bytes;
  for (auto _ : state) {
    std::string converted = utf8_to_gbk(page);
    benchmark::DoNotOptimize(converted.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(pages().largest->name);
}

void BM_GetRelated(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest_gbk;
  for (auto _ : state) {
    std::vector<std::string> related = getrelated(page);
    benchmark::DoNotOptimize(related);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(pages().largest->name + " as GBK");
}

void BM_ReadRelatedTable(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest_gbk;
  for (auto _ : state) {
    std::vector<std::string> related = read_related_table(page);
    benchmark::DoNotOptimize(related);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(pages().largest->name + " as GBK");
}

// 50 MB GBK pages built to make a reader work hard: the time must stay bounded (linear in the
// page at worst, and the table reader's own work within its window after the marker).
constexpr std::size_t kHostileSize = 50u << 20;

std::string repeat_to_size(const std::string& head, const std::string& unit) {
  std::string page = head;
  page.reserve(kHostileSize + unit.size());
  while (page.size() < kHostileSize) page += unit;
  return page;
}

struct Hostile {
  const char* name;
  std::string (*make)();
};

const Hostile kHostile[] = {
    // Links and tables everywhere, but no marker: the whole page is searched for it.
    {"no_marker", [] { return repeat_to_size("", "<table><tr><th><a href=\"x\">kw</a></th>"); }},
    // Every marker starts inside a two-byte character, so none is taken.
    {"misaligned_markers", [] { return repeat_to_size("\x81", gbk("相关搜索")); }},
    // The marker, then an endless table of links with no end and no line break.
    {"endless_table",
     [] { return repeat_to_size(gbk("相关搜索") + "<table>", "<th><a href=\"x\">kw</a></th>"); }},
    // The marker, then one link whose text never ends, full of references and tags.
    {"endless_link_text",
     [] { return repeat_to_size(gbk("相关搜索") + "<table><a>", "&#x4E2D;&amp;<em>x</em> \t"); }},
    // The marker, then a '<' that never closes.
    {"unclosed_tag", [] { return repeat_to_size(gbk("相关搜索") + "<table><a><", "a"); }},
    // Stray mentions, and containers that stand in comments, so none is the block.
    {"hidden_containers",
     [] {
       return repeat_to_size("", "<!-- <div id=\"rs_new\"> --><p>" + gbk("相关搜索更多") + "</p>");
     }},
    // The container, then links with no end.
    {"endless_container",
     [] {
       return repeat_to_size("<div id=\"rs_new\"><table>",
                             "<a class=\"rs-link_h\" href=\"x\"><span>kw</span></a>");
     }},
    // The container, then a tag whose quoted value never closes.
    {"unclosed_quote_in_container",
     [] { return repeat_to_size("<div id=\"rs_new\"><a class=\"rs-link_h\" title=\"", "a>"); }},
};

template <typename Read>
void read_hostile(benchmark::State& state, const Hostile* hostile, Read read) {
  const std::string page = hostile->make();
  std::size_t found = 0;
  for (auto _ : state) {
    const std::vector<std::string> related = read(page);
    found = related.size();
    benchmark::DoNotOptimize(related);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(std::string(hostile->name) + " related=" + std::to_string(found));
}

void BM_ReadResultCount(benchmark::State& state) {
  if (skip_without_pages(state)) return;
  const std::string& page = pages().largest_gbk;
  for (auto _ : state) {
    CountStep count = read_result_count(page);
    benchmark::DoNotOptimize(count);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.SetLabel(pages().largest->name + " as GBK");
}

// A UTF-8 page of Chinese text of about `bytes` bytes with an emoji (a character GBK lacks, four
// bytes in UTF-8) after every 16 characters: the conversion must stay linear in the page size
// however many characters it has to replace.
std::string emoji_page(std::size_t bytes) {
  static const char* const hanzi[] = {"工", "具", "相", "关", "搜", "索", "结", "果"};
  std::string page = "<html><body>";
  page.reserve(bytes + 64);
  for (std::size_t n = 0; page.size() < bytes; ++n) {
    page += hanzi[n % 8];
    if (n % 16 == 15) page += "\xF0\x9F\x98\x80";
  }
  return page + "</body></html>";
}

void BM_ReadEmojiPage(benchmark::State& state) {
  const std::string body = emoji_page(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = body;
    state.ResumeTiming();
    std::string gbk_page = normalise_page(std::move(received));
    benchmark::DoNotOptimize(gbk_page.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["page_bytes"] = static_cast<double>(body.size());
}

// Marker search over a page that lacks the marker, or holds it only as its last bytes: the
// whole page is scanned either way.
enum class Where { absent, at_end };

std::string page_for_marker(const std::string& marker, Where where) {
  std::string page = pages().largest_gbk;
  for (std::size_t p; (p = page.find(marker)) != std::string::npos;) page.erase(p, marker.size());
  if (where == Where::at_end) page += marker;
  return page;
}

template <typename Search>
void search_marker(benchmark::State& state, const std::string& marker, Where where, Search search) {
  if (skip_without_pages(state)) return;
  const std::string page = page_for_marker(marker, where);
  const std::size_t expected = where == Where::absent ? npos : page.size() - marker.size();
  if (search(std::string_view(page), std::string_view(marker)) != expected) {
    state.SkipWithError("marker search found the marker at the wrong place");
    return;
  }
  for (auto _ : state) {
    // The page may change as far as the compiler knows, so a pure search is not hoisted.
    const char* data = page.data();
    benchmark::DoNotOptimize(data);
    std::size_t hit = search(std::string_view(data, page.size()), std::string_view(marker));
    benchmark::DoNotOptimize(hit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

std::size_t with_find_bytes(std::string_view hay, std::string_view needle) {
  return find_bytes(hay, needle);
}

std::size_t with_memmem(std::string_view hay, std::string_view needle) {
  const void* hit = memmem(hay.data(), hay.size(), needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : npos;
}

void register_benchmarks() {
  const Pages& p = pages();
  if (p.utf8.empty()) {
    benchmark::RegisterBenchmark("BM_ReadUtf8Page", BM_ReadUtf8Page, nullptr);
  }
  for (const Page& page : p.utf8) {
    benchmark::RegisterBenchmark(("BM_ReadUtf8Page/" + page.name).c_str(), BM_ReadUtf8Page, &page)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const std::string_view name : page_reader_names()) {
    const PageReader* reader = page_reader_named(name);
    benchmark::RegisterBenchmark(("BM_ReadLargestPage/" + std::string(name)).c_str(),
                                 BM_ReadLargestPageWith, reader)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_ReadLargestGbkPage/" + std::string(name)).c_str(),
                                 BM_ReadLargestGbkPageWith, reader)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_ReadAgainstOneScan", BM_ReadAgainstOneScan)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReadServedAgainstOneMemchr", BM_ReadServedAgainstOneMemchr)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReadGbkPage", BM_ReadGbkPage)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_IsValidUtf8", BM_IsValidUtf8)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Utf8ToGbk", BM_Utf8ToGbk)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GetRelated", BM_GetRelated)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReadResultCount", BM_ReadResultCount)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReadRelatedTable", BM_ReadRelatedTable)
      ->Unit(benchmark::kMicrosecond);
  for (const Hostile& h : kHostile) {
    benchmark::RegisterBenchmark(
        (std::string("BM_Hostile50MB/table_reader/") + h.name).c_str(),
        [&h](benchmark::State& s) {
          read_hostile(s, &h, [](const std::string& page) { return read_related_table(page); });
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("BM_Hostile50MB/container_reader/") + h.name).c_str(),
        [&h](benchmark::State& s) {
          read_hostile(s, &h, [](const std::string& page) {
            return read_related_container(page).value_or(std::vector<std::string>{});
          });
        })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_Hostile50MB/auto/") + h.name).c_str(),
                                 [&h](benchmark::State& s) {
                                   read_hostile(s, &h, [](const std::string& page) {
                                     return default_page_reader().read(page).related;
                                   });
                                 })
        ->Unit(benchmark::kMillisecond);
  }

  // 10 KB to 16 MB (the body cap), and the 5 MB page of the issue.
  benchmark::RegisterBenchmark("BM_ReadEmojiPage", BM_ReadEmojiPage)
      ->RangeMultiplier(4)
      ->Range(10 << 10, 16 << 20)
      ->Arg(5'000'000)
      ->Unit(benchmark::kMillisecond);

  static const std::string related = gbk("相关搜索");
  static const std::string block_end = "</table></div>";
  struct Case {
    const char* name;
    const std::string* marker;
    Where where;
  };
  const Case cases[] = {{"related/absent", &related, Where::absent},
                        {"related/at_end", &related, Where::at_end},
                        {"block_end/absent", &block_end, Where::absent},
                        {"block_end/at_end", &block_end, Where::at_end}};
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(
        (std::string("BM_MarkerSearch/find_bytes/") + c.name).c_str(),
        [c](benchmark::State& s) { search_marker(s, *c.marker, c.where, with_find_bytes); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string("BM_MarkerSearch/memmem/") + c.name).c_str(),
        [c](benchmark::State& s) { search_marker(s, *c.marker, c.where, with_memmem); })
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
