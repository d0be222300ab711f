// Sorting a table by count: a command a user runs on a finished crawl, which must not freeze
// the window. Beside it, std::stable_sort of the same rows by the same rule, as the bound a
// comparison sort sets. Exporting it is measured in export_bench.cpp.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "mining/core/table_sort.h"
#include "text/gbk_codec.h"

namespace {

using namespace vantorel;

KeywordTable table_of(std::int32_t rows) {
  KeywordTable table;
  std::mt19937_64 random(42);
  const std::string prefix = gbk("工具");
  for (std::int32_t i = 0; i < rows; ++i) {
    table.add_row(prefix + std::to_string(i * 7919L));
    table.set_count(i, std::to_string(random() % 100000000));
  }
  return table;
}

void BM_SortByCount(benchmark::State& state) {
  KeywordTable table = table_of(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    sortlist(table, 0, 1, true);  // back to discovery order, so every run sorts the same input
    state.ResumeTiming();
    benchmark::DoNotOptimize(sortlist(table, 2, 1, true));
  }
}
BENCHMARK(BM_SortByCount)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The comparison sort's bound: the rows' indexes stable-sorted by their counts, then the table
// put in that order, as a sort by comparisons would do it at best.
void BM_StableSortByCount(benchmark::State& state) {
  KeywordTable table = table_of(static_cast<std::int32_t>(state.range(0)));
  std::vector<std::int32_t> order(static_cast<std::size_t>(table.row_count()));
  for (auto _ : state) {
    state.PauseTiming();
    sortlist(table, 0, 1, true);
    state.ResumeTiming();
    std::vector<std::uint32_t> counts(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      counts[i] = table.count_cell(static_cast<std::int32_t>(i)).number;
    }
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int32_t a, std::int32_t b) { return counts[a] < counts[b]; });
    table.reorder(order);
    benchmark::DoNotOptimize(table.serial(0));
  }
}
BENCHMARK(BM_StableSortByCount)
    ->Arg(1'000'000)
    ->Arg(4'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
