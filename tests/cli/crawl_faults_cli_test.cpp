// vantorel-cli crawl against a search service that misbehaves in each known way: the crawl
// ends, by its time limit or by completing, and writes a well-formed table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mining/core/page_reader.h"
#include "support/faulty_search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::FaultySearchService;
using testing::kSearchFaults;
using testing::Subprocess;
using testing::TempDir;

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A CSV field at `pos`: quoted (with doubled quotes inside) or plain; moves `pos` past it.
// False when the field is malformed.
bool read_field(std::string_view line, std::size_t& pos, std::string& field) {
  field.clear();
  if (pos < line.size() && line[pos] == '"') {
    for (++pos; pos < line.size(); ++pos) {
      if (line[pos] != '"') {
        field.push_back(line[pos]);
      } else if (pos + 1 < line.size() && line[pos + 1] == '"') {
        field.push_back('"');
        ++pos;
      } else {
        ++pos;
        return true;
      }
    }
    return false;  // no closing quote
  }
  const std::size_t end = std::min(line.find(',', pos), line.size());
  field = line.substr(pos, end - pos);
  pos = end;
  return field.find('"') == std::string::npos;
}

// Empty when `csv` is the export's CSV: the header line, then rows "serial,keyword,count"
// numbered from 1, the keyword GBK text, every line ending in CR LF; else what is wrong.
std::string table_fault(const std::string& csv) {
  const std::string header = gbk("序号,关键词,百度收录量\r\n");
  if (csv.compare(0, header.size(), header) != 0) return "no header line";
  std::size_t start = header.size();
  long serial = 0;
  while (start < csv.size()) {
    const std::size_t end = csv.find("\r\n", start);
    if (end == std::string::npos) return "last line without CR LF";
    const std::string_view line(csv.data() + start, end - start);
    const std::string where = "row " + std::to_string(serial + 1) + ": ";
    std::size_t pos = 0;
    std::string fields[3];
    for (int i = 0; i < 3; ++i) {
      if (i > 0 && (pos >= line.size() || line[pos++] != ',')) return where + "too few fields";
      if (!read_field(line, pos, fields[i])) return where + "malformed field";
    }
    if (pos != line.size()) return where + "too many fields";
    if (fields[0] != std::to_string(++serial)) return where + "serial " + fields[0];
    if (fields[1].empty() || fields[1].find_first_of("\r\n") != std::string::npos ||
        gbk_to_utf8(fields[1]).find("\xEF\xBF\xBD") != std::string::npos) {
      return where + "keyword is not one line of GBK text";
    }
    if (!all_digits(fields[2])) return where + "count " + fields[2];
    start = end + 2;
  }
  return {};
}

TEST(TableCheck, FindsWhatIsWrongWithATable) {
  const std::string head = gbk("序号,关键词,百度收录量\r\n");
  const struct {
    const char* name;
    std::string csv;
    bool good;
  } cases[] = {
      {"header only", head, true},
      {"rows, one quoted", head + gbk("1,工具1,0\r\n2,\"a,\"\"b\"\"\",12\r\n"), true},
      {"no header", gbk("1,工具1,0\r\n"), false},
      {"bare LF", head + "1,a,0\n", false},
      {"serial gap", head + "1,a,0\r\n3,b,0\r\n", false},
      {"two fields", head + "1,a\r\n", false},
      {"four fields", head + "1,a,0,0\r\n", false},
      {"count not a number", head + "1,a,x\r\n", false},
      {"unclosed quote", head + "1,\"a,0\r\n", false},
      {"not GBK", head + "1,\x81,0\r\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table_fault(c.csv).empty(), c.good) << c.name << ": " << table_fault(c.csv);
  }
}

// The failures the CLI's last progress line counts ("... failed N ..."), or -1.
long failures_counted(const std::string& err) {
  const std::size_t at = err.rfind("failed ");
  return at == std::string::npos ? -1 : std::strtol(err.c_str() + at + 7, nullptr, 10);
}

// Every fault at once, each against its own service and crawl, so the whole matrix takes
// about as long as one crawl.
TEST(CrawlFaults, EachFaultEndsTheCrawlWithAWellFormedTable) {
  constexpr const char* kMaxTime = "3";
  TempDir dir;
  struct Run {
    const char* name;
    std::unique_ptr<FaultySearchService> service;
    std::string out;
    std::unique_ptr<Subprocess> cli;
  };
  std::vector<Run> runs;
  for (const auto& [fault, name] : kSearchFaults) {
    Run& run = runs.emplace_back();
    run.name = name;
    run.service = std::make_unique<FaultySearchService>(fault);
    const std::string folder = dir / name;
    std::filesystem::create_directory(folder);
    run.out = folder + "/table.csv";
    run.cli = std::make_unique<Subprocess>(
        VANTOREL_CLI,
        std::vector<std::string>{"crawl", "--seed", testing::kFaultSeed, "--delay", "100",
                                 "--max-time", kMaxTime, "--out", run.out},
        std::map<std::string, std::string>{{"VANTOREL_BAIDU_HOST", run.service->host()}}, folder);
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    const int status = run.cli->wait(std::chrono::seconds(60));
    EXPECT_TRUE(status == 3 || status == 0) << "exit status " << status << "\n" << run.cli->err();
    const std::string table = Subprocess::slurp(run.out);
    EXPECT_EQ(table_fault(table), "");
    if (std::string_view(run.name) == "refused") {
      EXPECT_EQ(table, gbk("序号,关键词,百度收录量\r\n"));  // the seed's page never came
    } else {
      // The seed's page came, and the walk went on to meet the fault.
      // The seed's page holds kFaultSeedRows keywords, of which a page yields kRelatedLimit.
      const auto seed_rows = std::min<std::ptrdiff_t>(testing::kFaultSeedRows, kRelatedLimit);
      EXPECT_GE(std::count(table.begin(), table.end(), '\n'), 1 + seed_rows);
      EXPECT_GT(run.service->requests(), 1u);
    }
    const std::string_view name = run.name;
    if (name == "redirect_other_port") {
      // Refused before anything reached the other service, and counted as failed requests.
      EXPECT_EQ(run.service->other_service_requests(), 0u);
      EXPECT_GT(failures_counted(run.cli->err()), 0) << run.cli->err();
    }
    if (name == "redirect_to_https") {
      // Followed: the https hop went to the same host and port, where no HTTP request came.
      EXPECT_GT(run.service->connections(), run.service->requests());
    }
    if (name == "pages_16mib") {
      // Pages of the largest size allowed are read, not refused.
      EXPECT_NE(table.find(gbk("工具大页1")), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vantorel
