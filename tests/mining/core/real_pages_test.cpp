// Real results pages from the shared fixtures folder, read where present: they prove that the
// reader finds the figure and the related searches in real markup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mining/core/blocked_page.h"
#include "mining/core/container_reader.h"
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

std::filesystem::path serp_dir() { return VANTOREL_SERP_DIR; }

TEST(RealPages, YieldTheirFigureAndTheRelatedSearchesAPersonSees) {
  const std::filesystem::path dir = serp_dir();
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
    const CountStep count = c.count ? CountStep{true, c.count} : CountStep{};

    EXPECT_FALSE(is_verification_page(page)) << c.file;
    const PageReading reading = default_page_reader().read(page);
    EXPECT_EQ(reading.count, count) << c.file;
    EXPECT_EQ(reading.related, expected) << c.file;
    if (c.in_container) {
      // The container reader alone finds them; the page also names the heading in a JSON
      // copy of the list, which is no block.
      EXPECT_EQ(BaiduContainerReader().read(page).related, expected) << c.file;
    } else {
      // No container: the line reader finds none of them (no line of the block ends in
      // "</a>"), so the table reader's are taken.
      EXPECT_FALSE(read_related_container(page).has_value()) << c.file;
      EXPECT_TRUE(BaiduLineReader().read(page).related.empty()) << c.file;
    }
    // The same page sent as GBK reads the same.
    const PageReading as_gbk = default_page_reader().read(normalise_page(page));
    EXPECT_EQ(as_gbk.count, reading.count) << c.file;
    EXPECT_EQ(as_gbk.related, reading.related) << c.file;
  }
}

TEST(RealPages, ConvertTheSameWhateverCameBefore) {
  // The conversion keeps a buffer of page size between bodies: each body, in an order that
  // puts small answers, GBK, a page cut inside a character and text of tag characters alone
  // between real pages, must come out as its own conversion into a fresh buffer would.
  const std::filesystem::path dir = serp_dir();
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "real results pages not found at " << dir << "; skipped";
  }
  const std::string large = read_bytes(dir / "baidu-2024-05.html");
  const std::string medium = read_bytes(dir / "baidu-2019-03.html");
  ASSERT_GT(large.size(), 1000000u);
  const std::size_t hanzi = large.find("\xE5", large.size() / 2);  // a lead byte past the middle
  ASSERT_NE(hanzi, std::string::npos);
  struct Body {
    const char* name;
    std::string bytes;
  };
  const Body bodies[] = {
      {"large page", large},
      {"suggestions", R"({"q":"工具","p":false,"g":[{"type":"sug","q":"工具箱"}]})"},
      {"large page again", large},
      {"large page cut inside a character", large.substr(0, hanzi + 1)},
      {"medium page", medium},
      {"large page as GBK", utf8_to_gbk(large)},
      {"tag characters alone", "\xF3\xA0\x80\x81\xF3\xA0\x81\xBF"},
      {"large page once more", large},
      {"ascii", "plain"},
      {"medium page again", medium},
  };
  for (const Body& b : bodies) {
    std::string fresh;
    const std::string expected =
        valid_utf8_to_gbk(b.bytes, fresh) && !fresh.empty() ? fresh : b.bytes;
    EXPECT_TRUE(normalise_page(b.bytes) == expected) << b.name;
  }
}

TEST(RealPages, VerificationPagesAreBlocked) {
  const std::filesystem::path dir = serp_dir();
  if (!std::filesystem::is_directory(dir)) {
    GTEST_SKIP() << "real results pages not found at " << dir << "; skipped";
  }
  for (const char* file : testing::real_verification_pages()) {
    const std::string page = normalise_page(read_bytes(dir / file));
    ASSERT_FALSE(page.empty()) << file;
    EXPECT_TRUE(is_verification_page(page)) << file;
  }
}

}  // namespace
}  // namespace vantorel
