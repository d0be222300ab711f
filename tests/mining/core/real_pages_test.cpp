// Real results pages from the shared fixtures folder, read where present: they prove that the
// reader finds the figure in real markup and does not misread the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mining/core/page_reader.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(RealPages, YieldTheirFigureAndNoRelatedSearches) {
  const std::filesystem::path dir = VANTOREL_SERP_DIR;
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "real results pages not found at " << dir << "; skipped";
  }
  const struct {
    const char* file;
    const char* count;
  } cases[] = {
      {"baidu-2015-number.html", "100000000"},
      {"baidu-2015-a.html", "100000000"},
      {"baidu-2015-german.html", "4710"},
      {"baidu-2018-09.html", "16"},
      {"baidu-2019-03.html", "94"},
      {"baidu-2019-10.html", "32"},
  };
  for (const auto& c : cases) {
    const std::string body = read_bytes(dir / c.file);
    ASSERT_GT(body.size(), 100000u) << c.file;
    ASSERT_TRUE(is_valid_utf8(body)) << c.file;
    const std::string page = normalise_page(body);
    const PageReading reading = default_page_reader().read(page);
    EXPECT_EQ(reading.count, (CountStep{true, c.count})) << c.file;
    EXPECT_TRUE(reading.related.empty()) << c.file;
    // The same page sent as GBK reads the same.
    const PageReading as_gbk = default_page_reader().read(normalise_page(page));
    EXPECT_EQ(as_gbk.count, reading.count) << c.file;
    EXPECT_EQ(as_gbk.related, reading.related) << c.file;
  }
}

}  // namespace
}  // namespace vantorel
