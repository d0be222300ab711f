#include "mining/core/table_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/line_reader.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using Keywords = std::vector<std::string>;

const std::string kMarker = "<div class=\"tt\">相关搜索</div>";

// What the table reader finds on a GBK page, as UTF-8 for readable expectations.
Keywords table_keywords(const std::string& gbk_page) {
  Keywords out;
  for (const std::string& kw : read_related_table(gbk_page)) out.push_back(gbk_to_utf8(kw));
  return out;
}

TEST(TableReader, ReadsTheLinkTextsOfTheFirstTableAfterTheMarker) {
  struct Case {
    const char* name;
    std::string page;  // UTF-8, converted to GBK before reading
    Keywords keywords;
  };
  const Case cases[] = {
      {"cells on one line, as since 2015",
       kMarker + "<table cellpadding=\"0\"><tr><th><a href=\"/s?wd=1&rsp=0\">工具箱</a></th><td>"
                 "</td><th><a href=\"/s?wd=2&rsp=1\">SEO 工具</a></th></tr><tr><th></th></tr>"
                 "</table>",
       {"工具箱", "SEO 工具"}},
      {"inner tags removed",
       kMarker + "<table><a href=\"1\"><em>工具</em>箱</a><a href=\"2\"><span class=\"c\">SEO"
                 "</span> <b>工具</b></a></table>",
       {"工具箱", "SEO 工具"}},
      {"named references",
       kMarker + "<table><a>A&amp;B</a><a>&lt;x&gt;</a><a>&quot;q&quot;&apos;s</a>"
                 "<a>工具&nbsp;箱</a></table>",
       {"A&B", "<x>", "\"q\"'s", "工具 箱"}},
      {"numeric references, hex and decimal",
       kMarker + "<table><a>&#x4E2D;&#20013;&#X56FD;&#65;</a></table>",
       {"中中国A"}},
      {"a character GBK lacks, and no character at all, become ?",
       kMarker + "<table><a>&#x1F600;x&#0;&#xD800;&#99999999999;</a></table>",
       {"?x???"}},
      {"a tag character converts to nothing, so blanks around it are still trimmed",
       kMarker + "<table><a>a &#xE0013;</a><a>&#xE0001; b</a><a>c &#xE0020; d</a></table>",
       {"a", "b", "c d"}},
      {"what is no reference we know stays text",
       kMarker + "<table><a>&copy; &amp &#x; &#12a; AT&T</a></table>",
       {"&copy; &amp &#x; &#12a; AT&T"}},
      {"blanks trimmed, ASCII runs inside made one blank, full-width inside kept",
       kMarker + "<table><a> \t工具\r\n \n箱 </a><a>　工具　箱　</a><a>&#12288;x&#10;</a>"
                 "</table>",
       {"工具 箱", "工具　箱", "x"}},
      {"links without text dropped",
       kMarker + "<table><a href=\"1\"></a><a href=\"2\"> &nbsp; </a><a href=\"3\"><img src=\"i\">"
                 "</a><a>　</a><a>kw</a></table>",
       {"kw"}},
      {"tag names in any case; other tags starting with a are no links",
       kMarker + "<TABLE><A HREF=\"1\">Kw</A ><abbr>no</abbr><a\nhref=\"2\">kw2</a></TABLE>",
       {"Kw", "kw2"}},
      {"no table after the marker", kMarker + "<div><a>kw</a></div>", {}},
      {"no marker", "<table><a>kw</a></table>", {}},
      {"a table without its end runs to the page's end",
       kMarker + "<table><tr><th><a>kw1</a></th><th><a>kw2",
       {"kw1", "kw2"}},
      {"only the first table after the first marker",
       "<table><a>before</a></table>" + kMarker +
           "<table><a>first</a></table><table><a>next"
           "</a></table>" +
           kMarker + "<table><a>again</a></table>",
       {"first"}},
  };
  for (const Case& c : cases) EXPECT_EQ(table_keywords(gbk(c.page)), c.keywords) << c.name;
}

TEST(TableReader, NeverStartsOrEndsInsideATwoByteCharacter) {
  const std::string marker = gbk("相关搜索");
  // 0x81 and the marker's first byte make one character, so the first match is not the marker.
  EXPECT_EQ(table_keywords("\x81" + marker + "<table><a>fake</a></table>"), Keywords{});
  EXPECT_EQ(table_keywords("\x81" + marker + "<table><a>fake</a></table>" + marker +
                           "<table><a>real</a></table>"),
            Keywords{"real"});
  // A trail byte may be an ASCII letter: "丂" is 81 40, "乤" 81 61 ('a').
  EXPECT_EQ(table_keywords(gbk(kMarker + "<table><a> 丂乤 </a></table>")), Keywords{"丂乤"});
  // The last two bytes A1 A1 are no full-width blank: the first is the trail of 啊 (B0 A1),
  // and the last a lead byte without its trail.
  EXPECT_EQ(read_related_table(marker + "<table><a>x\xB0\xA1\xA1</a></table>"),
            Keywords{"x\xB0\xA1?"});
  // A lead byte without a trail is no character: it must not pair with what comes after it
  // in the text (a decoded reference, text after an inner tag).
  EXPECT_EQ(read_related_table(marker + "<table><a>\xA1&#12289;</a><a>x\xB0<b>\xA1</b></a>"
                                        "<a>z\xB0</a></table>"),
            (Keywords{"?" + gbk("、"), "x??", "z?"}));
  // 80 is a trail byte; a byte below 40, 7F and FF are not, so the lead before them stands
  // alone. 80 and FF on their own are kept as they are.
  EXPECT_EQ(read_related_table(marker + "<table><a>\xB0\x80|\xB0"
                                        "0|\xB0\x7F|\xB0\xFF|\x80\xFF</a></table>"),
            Keywords{"\xB0\x80|?0|?\x7F|?\xFF|\x80\xFF"});
}

TEST(TableReader, LooksNoFurtherThanItsWindowAfterTheMarker) {
  const std::string marker = gbk("相关搜索");
  const std::string link = "<table><a>kw</a>";
  // The link ends exactly at the window's end: read. The table just past it: not seen.
  EXPECT_EQ(table_keywords(marker + std::string(kTableReaderWindow - link.size(), ' ') + link),
            Keywords{"kw"});
  EXPECT_EQ(table_keywords(marker + std::string(kTableReaderWindow, ' ') + link), Keywords{});

  // A window that ends inside a character ends before it: no lone lead byte in the text.
  const std::string zhong = gbk("中");
  std::string text = "x";
  while (10 + text.size() < kTableReaderWindow) text += zhong;  // "<table><a>" is 10 bytes
  const std::vector<std::string> read = read_related_table(marker + "<table><a>" + text + "</a>");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].size(), text.size() - 2);
  EXPECT_TRUE(read[0] == text.substr(0, text.size() - 2));  // no 64 KiB dump on failure
}

TEST(PageReaderOrder, TableReaderOnlyWhenTheLineReaderFindsNothing) {
  const PageReader& reader = default_page_reader();
  // Both markups in one block: the line reader finds "line", so the cells are not read.
  const std::string both = gbk(kMarker +
                               "<table><tr><th><a href=\"1\">line</a>\n<a href=\"2\">cell</a></th>"
                               "</tr>\n          </table></div>找到相关结果约1,234个");
  EXPECT_EQ(read_related_table(both), (Keywords{"line", "cell"}));
  EXPECT_EQ(reader.read(both).related, Keywords{"line"});
  EXPECT_EQ(reader.read(both).count, (CountStep{true, "1234"}));

  const std::string cells = testing::serp_table_page({"工具箱", "软件", "SEO 工具", "x"}, "56");
  EXPECT_TRUE(getrelated(cells).empty());
  const PageReading reading = reader.read(cells);
  EXPECT_EQ(reading.related, (Keywords{gbk("工具箱"), gbk("软件"), gbk("SEO 工具"), "x"}));
  EXPECT_EQ(reading.count, (CountStep{true, "56"}));
  EXPECT_EQ(BaiduTableReader().read(cells).related, reading.related);
  EXPECT_EQ(BaiduTableReader().read(cells).count, reading.count);
  EXPECT_TRUE(BaiduLineReader().read(cells).related.empty());
}

TEST(PageReaderOrder, GbkPageAndItsUtf8TwinReadTheSame) {
  const std::string utf8 = kMarker +
                           "<table><tr><th><a href=\"1\">工具&amp;箱</a></th><td></td><th><a "
                           "href=\"2\">€ 😀 &#x4E2D;</a></th></tr></table>找到相关结果约7个";
  const std::string gbk_page = gbk(utf8);
  const PageReading from_utf8 = default_page_reader().read(normalise_page(utf8));
  const PageReading from_gbk = default_page_reader().read(normalise_page(gbk_page));
  EXPECT_EQ(from_utf8.related, (Keywords{gbk("工具&箱"), "\x80 ? " + gbk("中")}));
  EXPECT_EQ(from_gbk.related, from_utf8.related);
  EXPECT_EQ(from_gbk.count, from_utf8.count);
}

}  // namespace
}  // namespace vantorel
