#include "mining/core/reader_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/container_reader.h"
#include "mining/core/line_reader.h"
#include "mining/core/table_reader.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using Keywords = std::vector<std::string>;

// What the reader in use finds on a page given in UTF-8, as UTF-8.
Keywords related_of(const std::string& utf8_page) {
  Keywords out;
  for (const std::string& kw : default_page_reader().read(gbk(utf8_page)).related)
    out.push_back(gbk_to_utf8(kw));
  return out;
}

// A result among the others holding a table of its own: what a reader anchored on a stray
// mention would take.
const std::string kDecoyResult =
    "<div class=\"result\"><table><tr><td><a href=\"/l\">decoy</a></td></tr></table></div>\n";

// The block of 2015-2019 without its container, so that only its heading marks it.
const std::string kHeadedTable =
    "<div class=\"tt\">相关搜索</div><table><tr><th><a href=\"1\">kw1</a></th><td></td>"
    "<th><a href=\"2\">kw2</a></th></tr></table></div>";

// Today's foot block, as pages of 2025 write it: each link an empty icon span, then the text.
std::string foot_block_2025(const Keywords& related) {
  std::string block =
      "<div class=\"rs-normal-width_Ab3\" id=\"rs_new\"><div class=\"rs-label_x1\">相关搜索</div>"
      "<table class=\"rs-table_Q9\"><tr>";
  for (const std::string& kw : related) {
    block +=
        "<td><a class=\"c-line-clamp1 rs-link_Zz9-k c-color-link\" href=\"/s?wd=x\">"
        "<span class=\"rs-icon_3p\"></span><span class=\"rs-text_Yy\">" +
        kw + "</span></a></td>";
  }
  return block + "</tr></table><a class=\"rs-more_1\" href=\"/more\">更多</a></div>";
}

TEST(ReaderChain, TakesTheBlockAPersonSeesAndNoMentionOfItsHeading) {
  struct Case {
    const char* name;
    std::string page;  // UTF-8
    Keywords keywords;
  };
  const Case cases[] = {
      {"a mention in a snippet far above the block",
       testing::stray_mention_result(100 * 1024) + kDecoyResult + kHeadedTable,
       {"kw1", "kw2"}},
      {"a mention in a JSON copy in a comment",
       "<!--s-data:{\"labelRs\":\"相关搜索\"}-->" + kDecoyResult + kHeadedTable,
       {"kw1", "kw2"}},
      {"a mention in a script",
       "<script>var label = \"<b>\";\n</script><SCRIPT>t='>相关搜索<'</SCRIPT>" + kDecoyResult +
           kHeadedTable,
       {"kw1", "kw2"}},
      {"a container written by a script or kept in a comment is none",
       "<script>w('<div id=\"rs_new\"><a class=\"rs-link_a\">fake</a></div>')</script>"
       "<!-- <div id=\"rs_new\"><a class=\"rs-link_a\">old</a></div> -->" +
           foot_block_2025({"real"}),
       {"real"}},
      {"an inline card titled so among the results, advertiser lines after it",
       "<div class=\"result-op c-container\" id=\"3\"><h3>相关搜索</h3>\n"
       "<a href=\"/s?wd=a\">卡片词</a>\n<span>咨询热线：400-800-8888</a>\n"
       "<a href=\"//e.baidu.com\">e.baidu.com </a>\n<a href=\"/x\">\n    </a>\n</div>" +
           kDecoyResult + foot_block_2025({"工具箱", "SEO 工具"}) + "</table></div>",
       {"工具箱", "SEO 工具"}},
      {"links of the container alone, by class prefix; its other links are none",
       "<div id=\"rs_new\"><a class=\"rs-label_1\" href=\"/\">相关搜索</a><table><tr><td>"
       "<a class=\"rs-link_NEWHASH\" href=\"/s?wd=1\">a&amp;b</a><a href=\"/s?wd=2\">plain</a>"
       "<a class='rs-linker rs-link_' href=\"/s?wd=3\">c</a></td></tr></table></div>"
       "<div><a class=\"rs-link_9\">after the block</a></div>",
       {"a&b", "c"}},
      {"a mobile page: the items of 大家还在搜, in order",
       "<div class=\"c-result\">相关搜索更多</div><div id=\"relativewords\" "
       "class=\"se-relativewords c-container\"><div class=\"rw-title\">大家还在搜</div>"
       "<div class=\"rw-list-new\"><a href=\"/s?word=1\" class=\"rw-item-new c-blocka\">"
       "<span>工具箱</span></a><a href=\"/s?word=2\" class=\"c-blocka rw-item-new\"><span>"
       "SEO 工具</span></a><a class=\"rw-item-new\"><span>在线工具</span></a></div></div>",
       {"工具箱", "SEO 工具", "在线工具"}},
      {"a container that holds no link: no related search, nothing read elsewhere",
       "<div class=\"tt\">相关搜索</div><table><a>elsewhere</a></table><div id=\"rs_new\"></div>",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(related_of(c.page), c.keywords) << c.name;
}

TEST(ReaderChain, TodaysMarkupReadsTheSameByEveryReaderThatAnchorsOnTheBlock) {
  const std::string page = testing::serp_today_page({"工具箱", "SEO 工具", "在线工具"});
  const Keywords expected{gbk("工具箱"), gbk("SEO 工具"), gbk("在线工具")};
  EXPECT_EQ(default_page_reader().read(page).related, expected);
  EXPECT_EQ(BaiduContainerReader().read(page).related, expected);
  // Without the container the table reader still finds the block by its heading.
  EXPECT_EQ(read_related_table(page), expected);
  EXPECT_EQ(default_page_reader().read(page).count, CountStep{});
}

TEST(ReaderChain, LineMarkupReadsExactlyAsTheLineReaderReadsIt) {
  // Blanks and entities stay part of a keyword, and the line reader's cut before the block's
  // end stays: with 9 blanks the last link is lost.
  for (const int blanks : {10, 9}) {
    const std::string page =
        gbk("<div id=\"rs\"><div class=\"tt\">相关搜索</div><table><tr><th>"
            "<a href=\"1\"> 工具&amp;箱 </a>\n<a href=\"2\">x</a>\n</th></tr>\n<a href=\"3\">"
            "last</a>\n") +
        std::string(blanks, ' ') + "</table></div>";
    const Keywords expected = blanks == 10 ? Keywords{gbk(" 工具&amp;箱 "), "x", "last"}
                                           : Keywords{gbk(" 工具&amp;箱 "), "x"};
    EXPECT_EQ(getrelated(page), expected) << blanks;
    EXPECT_EQ(default_page_reader().read(page).related, expected) << blanks;
  }
  const std::string built = testing::serp_page({"工具箱", "SEO 工具"}, "1,234");
  EXPECT_EQ(default_page_reader().read(built).related, getrelated(built));
}

TEST(ReaderChain, BlankKeywordsAreNeverKeywords) {
  // Lines that end in "</a>" and hold only blanks, ASCII or full-width.
  const std::string lines = gbk(
      "<div id=\"rs\"><div>相关搜索</div><table><a href=\"1\">   </a>\n<a href=\"2\">　 　</a>\n"
      "<a href=\"3\"></a>\n<a href=\"4\">\t</a>\n<a href=\"5\">kw</a>\n<a href=\"6\">　x</a>\n"
      "          </table></div>");
  EXPECT_EQ(getrelated(lines).size(), 6u);
  for (const PageReader* reader : {page_reader_named("auto"), page_reader_named("line")}) {
    EXPECT_EQ(reader->read(lines).related, (Keywords{"kw", gbk("　x")}));
  }

  // A block whose every link ends a line of blanks, as links of 2023 do: the line reader's
  // find is nothing, so the table reader reads the texts.
  const std::string blank_lines =
      gbk("<div id=\"rs\"><div>相关搜索</div><table><tr><td><a href=\"1\">\n    工具箱\n    </a>\n"
          "</td><td><a href=\"2\">\n    SEO 工具\n    </a>\n</td></tr>\n</table></div>");
  EXPECT_EQ(getrelated(blank_lines), (Keywords{"    ", "    "}));
  EXPECT_EQ(default_page_reader().read(blank_lines).related,
            (Keywords{gbk("工具箱"), gbk("SEO 工具")}));

  EXPECT_TRUE(is_blank_keyword(""));
  EXPECT_TRUE(is_blank_keyword(" \t\r\n\xA1\xA1"));
  EXPECT_FALSE(is_blank_keyword("\xA1\xA1x"));
  EXPECT_FALSE(is_blank_keyword("\xB0\xA1"));  // 啊 ends in A1
  EXPECT_FALSE(is_blank_keyword("\xA1"));
}

TEST(ReaderChain, AHugeHostilePageIsReadWithinTheBlockWindow) {
  // A page full of stray mentions, containers hidden in comments and unclosed quotes, then the
  // real block followed by endless links: the links past the window are never read.
  std::string page;
  while (page.size() < (8u << 20)) {
    page += gbk("相关搜索") + "<!-- <div id=\"rs_new\"> --><p title=\"x>\" id=rs_newer>" +
            gbk("相关搜索更多") + "</p>";
  }
  page += "<div id=\"rs_new\"><table>";
  const std::string link = "<a class=\"rs-link_h\" href=\"/s?wd=kw\">kw</a>";
  while (page.size() < (16u << 20)) page += link;
  const PageReading reading = default_page_reader().read(page);
  const std::size_t fit = kRelatedBlockWindow / link.size();
  // Those in the window are read, and all but the first kRelatedLimit dropped.
  EXPECT_GE(reading.related.size() + reading.dropped + 1, fit);
  EXPECT_LE(reading.related.size() + reading.dropped, fit);
  EXPECT_EQ(reading.related, Keywords(kRelatedLimit, "kw"));
}

TEST(ReaderChain, ReadersByName) {
  EXPECT_EQ(page_reader_named("auto"), &default_page_reader());
  for (const std::string_view name : page_reader_names()) {
    EXPECT_NE(page_reader_named(name), nullptr) << name;
  }
  EXPECT_EQ(page_reader_named("html"), nullptr);
  const std::string page = testing::serp_today_page({"工具箱"});
  EXPECT_EQ(page_reader_named("container")->read(page).related, Keywords{gbk("工具箱")});
  EXPECT_TRUE(page_reader_named("line")->read(page).related.empty());
}

}  // namespace
}  // namespace vantorel
