// Sorting and exporting a table of a million rows: the commands a user runs on a finished
// crawl, which must not freeze the window.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "export/core/export_writer.h"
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

void BM_ExportCsv(benchmark::State& state) {
  const KeywordTable table = million_rows();
  const std::string path = "/tmp/vantorel-bench-export-" + std::to_string(::getpid()) + ".csv";
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = export_text(table, ExportFormat::csv);
    write_file_replacing(path, text);
    bytes = text.size();
  }
  std::remove(path.c_str());
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
