// What trimming the heap costs during a crawl: a table of a million rows, and before each trim
// the work of one page (reading a page of real size and merging ten new keywords), so the trim
// finds what a walk tick would find. `trimmemory` looks at the heap once in ten seconds at most and
// trims only when much memory is free; the unconditional malloc_trim(0) is timed beside it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "mining/core/page_handler.h"
#include "mining/core/trim_memory.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

// A UTF-8 page of about 270 KB in the line-based markup, with ten fresh keywords each time.
std::string page_with(int round) {
  std::string page = "<html><body>" + std::string(260000, 'x') + "<div>相关搜索</div><table>";
  for (int i = 0; i < 10; ++i) {
    page += "<a href=\"/s\">工具" + std::to_string(round) + "-" + std::to_string(i) + "</a>\n";
  }
  return page + "          </table></div>找到相关结果约1,234个";
}

template <bool kAlways>
void BM_TrimAfterPage(benchmark::State& state) {
  KeywordTable table;
  for (long i = 0; i < 1000000; ++i) table.add_row(gbk("工具") + std::to_string(i * 7919));
  const std::string seed = gbk("工具");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const Tmyhttpget request{"", "-1", 0, 0};
    getstr(request, page_with(round++), table, PageContext{true, seed, 0, 0});
    state.ResumeTiming();
    if (kAlways) {
      benchmark::DoNotOptimize(malloc_trim(0));
    } else {
      trimmemory();
    }
  }
  state.counters["rows"] = table.row_count();
  state.counters["free_MB"] = static_cast<double>(mallinfo2().fordblks) / 1e6;
}
BENCHMARK(BM_TrimAfterPage<false>)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_TrimAfterPage<true>)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The page and the trim timed together, against the page alone: a trim gives memory back that
// the next page must fault in again, which the trim's own time does not show.
void BM_PageThenTrim(benchmark::State& state) {
  const bool trim = state.range(0) != 0;
  KeywordTable table;
  for (long i = 0; i < 1000000; ++i) table.add_row(gbk("工具") + std::to_string(i * 7919));
  const std::string seed = gbk("工具");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string page = page_with(round++);
    state.ResumeTiming();
    const Tmyhttpget request{"", "-1", 0, 0};
    getstr(request, std::move(page), table, PageContext{true, seed, 0, 0});
    if (trim) trimmemory();
  }
}
BENCHMARK(BM_PageThenTrim)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
