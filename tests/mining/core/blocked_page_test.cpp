#include "mining/core/blocked_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/page_handler.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Tag case, attributes and blanks around the title do not matter, but any further text before or
// after the words makes it an ordinary page.
TEST(VerificationPage, IsTheTitleExactlyTheVerificationWords) {
  struct Case {
    std::string title_tag;  // UTF-8
    bool blocked;
  };
  const Case cases[] = {
      {"<title>百度安全验证</title>", true},
      {"<TITLE lang=zh>\n  百度安全验证　</TITLE>", true},  // ASCII and full-width blanks
      {"<title>百度安全验证工具_百度搜索</title>", false},  // the results page of such a query
      {"<title>百度安全验证_百度搜索</title>", false},
      {"<title>关于百度安全验证</title>", false},
      {"<title>百度安全验证", false},  // no end: no title
      {"<p>百度安全验证</p>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_verification_page(gbk("<html><head>" + c.title_tag + "</head></html>")), c.blocked)
        << c.title_tag;
  }
  EXPECT_TRUE(is_verification_page(gbk(testing::verification_page())));
}

TEST(VerificationPage, TheResultsPageOfAQueryNamingItIsRead) {
  const std::string seed = gbk("百度安全验证工具");
  std::string page = testing::serp_page({"百度安全验证工具下载", "百度安全验证工具怎么用"}, "12");
  page.insert(0, gbk("<head><title>百度安全验证工具_百度搜索</title></head>"));
  KeywordTable table;
  const PageOutcome outcome =
      getstr(Tmyhttpget{"", kNoRowTag, 0, 0}, page, table, PageContext{true, seed, 0, 0});
  // The row checks back this up: a page wrongly taken as blocked would have left the table empty.
  EXPECT_FALSE(outcome.blocked);
  EXPECT_EQ(outcome.rows_added, 2);
  ASSERT_EQ(table.row_count(), 2);
  EXPECT_EQ(table.keyword(0), gbk("百度安全验证工具下载"));
}

// The search host is a setting, with or without its scheme: the same hosts are told apart.
TEST(VerificationAddress, TheSearchHostMatchesWithOrWithoutItsScheme) {
  const struct {
    const char* final_url;
    const char* search_host;
    bool verification;
  } cases[] = {
      {"https://wappass.baidu.com/static/captcha", "https://www.baidu.com", true},
      {"https://wappass.baidu.com/static/captcha", "www.baidu.com", true},
      {"https://www.baidu.com/s?wd=a", "https://www.baidu.com", false},
      {"https://WWW.baidu.com:443/s?wd=a", "https://www.baidu.com", false},
      {"https://127.0.0.1:8443/s?wd=a", "https://127.0.0.1:8443", false},
      {"https://verify.127.0.0.1.test/", "https://127.0.0.1:8443", true},
      {"", "https://www.baidu.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_verification_address(c.final_url, c.search_host), c.verification)
        << c.final_url << " from " << c.search_host;
  }
}

}  // namespace
}  // namespace vantorel
