// Real results pages from the shared fixtures folder, read where present: they prove that the
// reader finds the figure and the related searches in real markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mining/core/line_reader.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"
#include "support/real_serp_pages.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(RealPages, YieldTheirFigureAndTheRelatedSearchesAPersonSees) {
  const std::filesystem::path dir = VANTOREL_SERP_DIR;
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "real results pages not found at " << dir << "; skipped";
  }
  for (const testing::RealSerpPage& c : testing::real_serp_pages()) {
    const std::string body = read_bytes(dir / c.file);
    ASSERT_GT(body.size(), 100000u) << c.file;
    ASSERT_TRUE(is_valid_utf8(body)) << c.file;
    const std::string page = normalise_page(body);
    std::vector<std::string> expected;
    for (const std::string& kw : c.related) expected.push_back(gbk(kw));

    // The line reader finds none of them: no line of the block ends in "</a>".
    EXPECT_TRUE(BaiduLineReader().read(page).related.empty()) << c.file;
    const PageReading reading = default_page_reader().read(page);
    EXPECT_EQ(reading.count, (CountStep{true, c.count})) << c.file;
    EXPECT_EQ(reading.related, expected) << c.file;
    // The same page sent as GBK reads the same.
    const PageReading as_gbk = default_page_reader().read(normalise_page(page));
    EXPECT_EQ(as_gbk.count, reading.count) << c.file;
    EXPECT_EQ(as_gbk.related, reading.related) << c.file;
  }
}

}  // namespace
}  // namespace vantorel
