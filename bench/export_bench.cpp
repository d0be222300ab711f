// Exporting a million-row table, as users do: in discovery order and after a sort by result
// count, which scatters the rows' keywords across the keyword arena. Formatting and writing are
// timed apart and together, beside the write bound: a new file, the same bytes written, flushed
// to disk and renamed over the target, with nothing else done. Wall time, and the CPU time of
// every thread of the process; at the end each export's least time beside the bound's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/core/export_formats.h"
#include "export/core/export_rows.h"
#include "export/core/export_writer.h"
#include "export/core/row_format.h"
#include "export/core/xlsx_writer.h"
#include "mining/core/table_sort.h"

namespace {

using namespace vantorel;

constexpr std::int32_t kRows = 1000000;

// A long-tail keyword: 4 to 12 GBK Chinese characters (the first level of GB2312, lead bytes
// B0 to D6), now and then with a Latin word or digits as real keywords have, and one in a
// thousand with a comma or a double quote, so that CSV quoting is part of the cost.
std::string keyword(std::mt19937_64& random) {
  const int characters = 4 + static_cast<int>(random() % 9);
  const auto roll = random() % 1000;
  const int middle = characters / 2;
  std::string k;
  for (int c = 0; c < characters; ++c) {
    if (c == middle && roll < 50) k.append("app");
    if (c == middle && roll == 999) k.push_back(random() % 2 ? ',' : '"');
    k.push_back(static_cast<char>(0xB0 + random() % 0x27));
    k.push_back(static_cast<char>(0xA1 + random() % 0x5E));
  }
  if (roll >= 50 && roll < 100) k.append(std::to_string(2000 + random() % 30));
  return k;
}

// Result counts spread over every size, "0" where the page never came.
std::string result_count(std::mt19937_64& random) {
  const auto digits = random() % 10;
  if (digits == 0) return "0";
  std::uint64_t limit = 1;
  for (std::uint64_t d = 0; d < digits; ++d) limit *= 10;
  return std::to_string(limit / 10 + random() % (limit - limit / 10));
}

KeywordTable realistic_table(bool sorted_by_count) {
  KeywordTable table;
  std::mt19937_64 random(2026);
  // A breadth-first walk's origins: about ten rows from each page, the first ten from the
  // seed's, most of them related searches, some suggestions and expansion rows.
  std::vector<std::int32_t> depth(static_cast<std::size_t>(kRows) + 1, 0);
  for (std::int32_t i = 0; i < kRows; ++i) {
    const std::int32_t serial = i + 1;
    const std::int32_t parent = serial <= 10 ? 0 : serial / 10;
    depth[static_cast<std::size_t>(serial)] = parent == 0 ? 1 : depth[parent] + 1;
    const auto roll = random() % 10;
    const RowSource source = roll < 7   ? RowSource::related
                             : roll < 9 ? RowSource::suggestion
                                        : RowSource::expansion;
    table.add_row(keyword(random), RowOrigin{source, parent, depth[serial]});
    table.set_count(i, result_count(random));
  }
  if (sorted_by_count) sortlist(table, 2, 1, true);
  return table;
}

const KeywordTable& table(bool sorted_by_count) {
  static const KeywordTable unsorted = realistic_table(false);
  static const KeywordTable sorted = realistic_table(true);
  return sorted_by_count ? sorted : unsorted;
}

std::string target_path() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder && *folder ? folder : "/tmp") + "/vantorel-bench-export-" +
         std::to_string(::getpid()) + ".csv";
}

// The least a replacing write can cost: what the export writer must do at the very least.
bool write_bound(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".bound";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temp.c_str(), path.c_str()) == 0;
}

void BM_Format(benchmark::State& state) {
  const KeywordTable& rows = table(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(export_text(rows, ExportFormat::csv));
  }
}

// The rows' lines alone on one thread, a piece at a time into one buffer: the CPU a row costs,
// with no sink, no threads and no fresh memory.
void BM_FormatRows(benchmark::State& state) {
  const KeywordTable& rows = table(state.range(0) != 0);
  std::vector<char> buffer;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::int32_t first = 0; first < rows.row_count(); first += 8192) {
      bytes += format_rows(rows, first, std::min(rows.row_count(), first + 8192), true, buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_Write(benchmark::State& state) {
  const std::string text = export_text(table(false), ExportFormat::csv);
  const std::string path = target_path();
  for (auto _ : state) write_file_replacing(path, text);
  std::remove(path.c_str());
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_WriteBound(benchmark::State& state) {
  const std::string text = export_text(table(false), ExportFormat::csv);
  const std::string path = target_path();
  for (auto _ : state) {
    if (!write_bound(path, text)) state.SkipWithError("the bound's file could not be written");
  }
  std::remove(path.c_str());
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_Export(benchmark::State& state) {
  const KeywordTable& rows = table(state.range(0) != 0);
  const std::string path = target_path();
  for (auto _ : state) write_export_file(path, rows, ExportFormat::csv);
  std::remove(path.c_str());
}

// Resident memory in KiB: now ("VmRSS:"), or the most since the process began or the peak was
// last reset ("VmHWM:").
long status_kib(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0) value = std::atol(line + n);
  }
  std::fclose(f);
  return value;
}

// Sets the peak to what is resident now; false where the kernel does not.
bool reset_peak() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return written && status_kib("VmHWM:") <= status_kib("VmRSS:") + 64;
}

constexpr const char* kMemoryFlag = "--export-memory=";

// In a fresh process (this program run again with kMemoryFlag): the table is made, what the
// heap freed while making it is given back and the peak reset, so that what is resident is the
// table (and the program); then one export, and the peak above that is printed in KiB.
int measure_export_memory(const char* form_name) {
  const ExportForm* form = export_form_named(form_name);
  if (!form) return 2;
  const KeywordTable& rows = table(false);
  ::malloc_trim(0);
  if (!reset_peak()) return 3;
  const long table_kib = status_kib("VmRSS:");
  write_export_file(target_path() + std::string(form->extension), rows, *form);
  std::printf("%ld\n", status_kib("VmHWM:") - table_kib);
  std::remove((target_path() + std::string(form->extension)).c_str());
  return 0;
}

// The peak of one export above the table in MiB, measured in a child process; -1 when it
// could not be.
double export_peak_mib(const char* form_name) {
  const std::string flag = std::string(kMemoryFlag) + form_name;
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", "vantorel_bench_export", flag.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char text[64] = {};
  const ssize_t n = child > 0 ? ::read(out[0], text, sizeof text - 1) : -1;
  ::close(out[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(std::atol(text)) / 1024;
}

// The workbook beside the CSV of the same table, written the same way. Its peak memory is
// measured apart, in a process of its own (export_peak_mib).
void BM_ExportForm(benchmark::State& state) {
  const KeywordTable& rows = table(false);
  const ExportForm& form =
      export_form(state.range(0) != 0 ? ExportFormat::xlsx : ExportFormat::csv);
  const std::string path = target_path() + std::string(form.extension);
  // 2: the workbook of the design's three columns, as the window writes it by default.
  const ExportRows written =
      state.range(0) == 2 ? ExportRows{rows, table_origins(), kDesignColumns} : ExportRows{rows};
  for (auto _ : state) write_export_file(path, written, form);
  std::remove(path.c_str());
}

// The workbook's writer alone, to a sink that only counts, with the sheet deflated on the
// caller's thread (0) or by that many threads: what the threads bring.
void BM_WorkbookThreads(benchmark::State& state) {
  class Counting final : public ByteSink {
   public:
    void write(std::string_view bytes) override { size += bytes.size(); }
    std::size_t size = 0;
  };
  const KeywordTable& rows = table(false);
  WorkbookOptions options;
  options.deflate.threads = static_cast<unsigned>(state.range(0));
  Counting out;
  for (auto _ : state) write_workbook(ExportRows{rows}, out, options);
  state.counters["file_bytes"] = static_cast<double>(out.size / state.iterations());
}

// The machine may be shared: each runs five times, and the least of them is given beside the
// mean and median, as the figure least disturbed by others.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void shape_runs(benchmark::internal::Benchmark* b, int iterations, int repetitions) {
  b->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->UseRealTime()
      ->Iterations(iterations)
      ->Repetitions(repetitions)
      ->ComputeStatistics("min", least)
      ->ReportAggregatesOnly(true);
}
void shape(benchmark::internal::Benchmark* b) { shape_runs(b, 10, 5); }
// The workbooks take seconds: each runs twice, three times over.
void shape_long(benchmark::internal::Benchmark* b) { shape_runs(b, 2, 3); }

// Argument 0: discovery order; 1: sorted by result count.
BENCHMARK(BM_Format)->ArgName("sorted")->Arg(0)->Arg(1)->Apply(shape);
BENCHMARK(BM_FormatRows)->ArgName("sorted")->Arg(0)->Arg(1)->Apply(shape);
BENCHMARK(BM_Write)->Apply(shape);
BENCHMARK(BM_WriteBound)->Apply(shape);
BENCHMARK(BM_Export)->ArgName("sorted")->Arg(0)->Arg(1)->Apply(shape);
// Argument 0: the CSV; 1: the workbook (the detailed CSV's six columns, as the CLI writes
// it); 2: the workbook of the design's three (the window's default).
BENCHMARK(BM_ExportForm)->ArgName("xlsx")->Arg(0)->Arg(1)->Arg(2)->Apply(shape_long);
BENCHMARK(BM_WorkbookThreads)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Apply(shape_long);

// The usual table, and the least wall time of each benchmark kept for the ratios.
class LeastTimes : public benchmark::ConsoleReporter {
 public:
  LeastTimes() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "min") {
        least_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
  }

  void print_ratios() const {
    print_csv_ratios();
    print_workbook();
  }

 private:
  void print_csv_ratios() const {
    const auto bound = least_.find("BM_WriteBound/");
    if (bound == least_.end()) return;
    std::printf(
        "\nExport of %d rows to CSV, least wall time of 5 rounds (target: at most 1.5 x "
        "the write bound)\n",
        kRows);
    std::printf("  %-16s %8.1f ms\n", "write bound", bound->second);
    for (const auto& [name, label] : {std::pair{"BM_Export/sorted:0", "unsorted"},
                                      std::pair{"BM_Export/sorted:1", "sorted by count"}}) {
      if (const auto it = least_.find(name); it != least_.end()) {
        std::printf("  %-16s %8.1f ms  %.2f x the bound\n", label, it->second,
                    it->second / bound->second);
      }
    }
  }

  // Printed whenever the workbook was timed, with or without the CSV's bound.
  void print_workbook() const {
    if (!least_.contains("BM_ExportForm/xlsx:1")) return;
    std::printf(
        "\nExport of %d rows, CSV beside the workbook (target for the workbook: at most "
        "2 s and 64 MiB above the table; the sheet deflated by %u threads)\n",
        kRows, workbook_threads());
    for (const auto& [name, label] :
         {std::pair{"BM_ExportForm/xlsx:0", "csv"}, std::pair{"BM_ExportForm/xlsx:1", "xlsx"},
          std::pair{"BM_ExportForm/xlsx:2", "xlsx, 3 columns"}}) {
      if (const auto it = least_.find(name); it != least_.end()) {
        if (std::string_view(label) == "xlsx, 3 columns") {
          std::printf("  %-16s %8.1f ms\n", label, it->second);
          continue;
        }
        const double peak = export_peak_mib(label);
        if (peak < 0) {
          std::printf("  %-16s %8.1f ms  peak not measured (no peak reset here)\n", label,
                      it->second);
        } else {
          std::printf("  %-16s %8.1f ms  peak %6.1f MiB above the table\n", label, it->second,
                      peak);
        }
      }
    }
  }

  std::map<std::string, double> least_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], kMemoryFlag, std::strlen(kMemoryFlag)) == 0) {
    return measure_export_memory(argv[1] + std::strlen(kMemoryFlag));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  LeastTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
