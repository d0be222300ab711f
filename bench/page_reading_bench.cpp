// Cost of reading a received results page: bringing it into GBK and taking its related searches
// and result figure, whole and step by step, on real pages read at run time from the fixtures
// folder (third-party pages: they stay outside the repository).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"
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
void read_received_page(benchmark::State& state, const std::string& name, const std::string& body) {
  state.SetLabel(count_label(name, default_page_reader().read(normalise_page(body))));
  for (auto _ : state) {
    state.PauseTiming();
    std::string received = body;
    state.ResumeTiming();
    std::string gbk_page = normalise_page(std::move(received));
    PageReading reading = default_page_reader().read(gbk_page);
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
  benchmark::RegisterBenchmark("BM_ReadGbkPage", BM_ReadGbkPage)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_IsValidUtf8", BM_IsValidUtf8)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Utf8ToGbk", BM_Utf8ToGbk)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GetRelated", BM_GetRelated)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReadResultCount", BM_ReadResultCount)
      ->Unit(benchmark::kMicrosecond);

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
