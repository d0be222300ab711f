// Sorting a table of a million rows: a command a user runs on a finished crawl, which must not
// freeze the window. Exporting it is measured in export_bench.cpp.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mining/core/table_sort.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

KeywordTable million_rows() {
  KeywordTable table;
  std::mt19937_64 random(42);
  const std::string prefix = gbk("工具");
  for (std::int32_t i = 0; i < 1000000; ++i) {
    table.add_row(prefix + std::to_string(i * 7919L));
    table.set_count(i, std::to_string(random() % 100000000));
  }
  return table;
}

void BM_SortByCount(benchmark::State& state) {
  KeywordTable table = million_rows();
  for (auto _ : state) {
    state.PauseTiming();
    sortlist(table, 0, 1, true);  // back to discovery order, so every run sorts the same input
    state.ResumeTiming();
    benchmark::DoNotOptimize(sortlist(table, 2, 1, true));
  }
}
BENCHMARK(BM_SortByCount)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
