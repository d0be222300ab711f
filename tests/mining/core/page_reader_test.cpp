#include "mining/core/page_reader.h"
#include "mining/core/line_reader.h"
#include "mining/core/reader_chain.h"
#include "mining/core/suggestion_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using namespace std::string_literals;
using Keywords = std::vector<std::string>;

// Keywords as UTF-8, for readable expectations.
Keywords related_of(const std::string& utf8_page) {
  Keywords out;
  for (const std::string& kw : getrelated(gbk(utf8_page))) out.push_back(gbk_to_utf8(kw));
  return out;
}

const std::string kHead = "<div id=\"rs\"><div class=\"tt\">相关搜索</div><table><tr><th>";
// LF and ten blanks: with the "</a>" before them, the 15 bytes that keep the last link.
const std::string kTail = "\n          </table></div>";

TEST(Getrelated, ReadsLinksThatEndALine) {
  struct Case {
    const char* name;
    std::string page;
    Keywords keywords;
  };
  const Case cases[] = {
      {"links each ending a line",
       kHead + "<a href=\"/s?wd=1\">工具箱</a>\n<a href=\"/s?wd=2\">软件</a>" + kTail,
       {"工具箱", "软件"}},
      {"trailing markup on the line yields nothing",
       kHead + "<a href=\"1\">工具箱</a></th>\n<a href=\"2\">软件</a>" + kTail,
       {"软件"}},
      {"CR, LF and CR LF all end lines",
       kHead + "<a href=\"1\">a</a>\r<a href=\"2\">b</a>\r\n<a href=\"3\">c</a>\n" + kTail,
       {"a", "b", "c"}},
      {"blanks and entities stay part of the keyword",
       kHead + "<a href=\"1\"> 工具&amp;箱 </a>" + kTail,
       {" 工具&amp;箱 "}},
      {"an empty link text is a keyword", kHead + "<a href=\"1\"></a>" + kTail, {""}},
      {"every </a> of a line is removed", kHead + "<a href=\"1\">A</a>B</a>" + kTail, {"AB"}},
      {"duplicates are kept in page order",
       kHead + "<a href=\"1\">x</a>\n<a href=\"2\">X</a>\n<a href=\"3\">x</a>" + kTail,
       {"x", "X", "x"}},
      {"no block end: nothing", kHead + "<a href=\"1\">工具箱</a>\n</table>", {}},
      {"reading starts after the first marker only",
       "<a href=\"0\">before</a>\n" + kHead + "<a href=\"1\">after</a>" + kTail,
       {"after"}},
      // Without the marker reading starts at the page's eighth byte: here at the '>'
      // of the tag-end marker, which then stays on the keyword's line.
      {"no marker: from the eighth byte", "012345\">KW</a>" + kTail, {">KW"}},
  };
  for (const Case& c : cases) EXPECT_EQ(related_of(c.page), c.keywords) << c.name;
}

TEST(Getrelated, CutsElevenBytesBeforeTheBlockEnd) {
  auto page = [](int blanks) {
    return kHead + "<a href=\"1\">first</a>\n<a href=\"2\">last</a>\n" + std::string(blanks, ' ') +
           "</table></div>";
  };
  // "</a>" + LF + 10 blanks = 15 bytes: the last link survives.
  EXPECT_EQ(related_of(page(10)), (Keywords{"first", "last"}));
  // One byte fewer and the cut reaches into its "</a>".
  EXPECT_EQ(related_of(page(9)), (Keywords{"first"}));
  EXPECT_EQ(related_of(kHead + "<a href=\"1\">only</a></table></div>"), Keywords{});
  // A tag-end marker cut in two by the cut still counts as a line break.
  EXPECT_EQ(related_of(kHead + "<a href=\"1\">kw</a>\">" + std::string(10, ' ') + "</table></div>"),
            Keywords{"kw"});
}

// A byte 0 in a link's text no longer ends the block: the links after it are read, and the
// keyword holding it is left out by the readers, as one holding any control byte.
TEST(Getrelated, AByteZeroNoLongerEndsTheBlock) {
  const std::string page =
      gbk(kHead) + "<a href=\"1\">a</a>\n<a href=\"2\">b\0</a>\n<a href=\"3\">c</a>"s + kTail;
  EXPECT_EQ(getrelated(page), (Keywords{"a", "b\0"s, "c"}));
  EXPECT_EQ(BaiduLineReader().read(page).related, (Keywords{"a", "c"}));
}

// A keyword holding a control byte is no row, whichever reader finds it.
TEST(ControlBytes, KeepAKeywordOutOfEveryReader) {
  // (A tab or line break inside a link is white space a browser shows as a blank.)
  for (const std::string& control : {"\x01"s, "\x1B[31m"s, "\x7F"s, "\0"s}) {
    SCOPED_TRACE(static_cast<int>(control[0]));
    const std::string bad = "k" + control + "w";
    const std::string container =
        gbk("<div id=\"rs_new\"><table><tr><td><a class=\"rs-link_x\" href=\"/s\">") +
        "ok1</a></td><td><a class=\"rs-link_x\" href=\"/s\">" + bad +
        "</a></td></tr></table></div>";
    const std::string table = gbk("<div id=\"rs\">相关搜索<table><tr><th><a href=\"/s\">") + "ok1" +
                              "</a></th><th><a href=\"/s\">" + bad + "</a></th></tr></table></div>";
    const std::string lines =
        gbk(kHead) + "<a href=\"1\">ok1</a>\n<a href=\"2\">" + bad + "</a>" + kTail;
    for (const std::string* page : {&container, &table, &lines}) {
      EXPECT_EQ(default_page_reader().read(*page).related, (Keywords{"ok1"})) << *page;
    }
  }
}

TEST(ResultCount, ReadsTheFigureBeforeTheUnit) {
  struct Case {
    std::string page;
    CountStep step;
  };
  const Case cases[] = {
      {"百度为您找到相关结果约100,000,000个", {true, "100000000"}},
      {"找到相关结果12个", {true, "12"}},
      {"找到相关结果约<b>5</b>个", {true, "0"}},
      {"找到相关结果约1>2个", {true, "0"}},
      {"找到相关结果约 1 234 个", {true, " 1 234 "}},  // blanks stay
      {"找到相关结果约1,234", {}},                     // no unit
      {"找到相关结果约,,,个", {}},                     // only commas
      {"找到相关结果约个", {}},
      {"no figure at all", {}},
      {"找到相关结果3个 and later 找到相关结果约7个", {true, "7"}},  // 约 is looked for first
  };
  for (const Case& c : cases) EXPECT_EQ(read_result_count(gbk(c.page)), c.step) << c.page;
}

TEST(NormalisePage, BringsUtf8IntoGbkAndKeepsGbk) {
  const std::string utf8 =
      kHead + "<a href=\"1\">工具箱</a>\n<a href=\"2\">€ 😀</a>" + kTail + "找到相关结果约1,234个";
  const std::string gbk_page = gbk(utf8);
  EXPECT_EQ(normalise_page(utf8), gbk_page);
  EXPECT_EQ(normalise_page(gbk_page), gbk_page);
  EXPECT_EQ(normalise_page(""), "");
  EXPECT_EQ(normalise_page("plain ascii"), "plain ascii");

  const PageReading from_utf8 = default_page_reader().read(normalise_page(utf8));
  const PageReading from_gbk = default_page_reader().read(normalise_page(gbk_page));
  EXPECT_EQ(from_utf8.related, from_gbk.related);
  EXPECT_EQ(from_utf8.count, from_gbk.count);
  EXPECT_EQ(from_utf8.related, (Keywords{gbk("工具箱"), "\x80 ?"}));
  EXPECT_EQ(from_utf8.count, (CountStep{true, "1234"}));
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// Texts the service shortened for show are no keywords: left out of pages and suggestions
// alike, and counted with the dropped ones.
TEST(ShortenedKeywords, AreLeftOutAndCounted) {
  const struct Case {
    const char* text;  // UTF-8
    bool shortened;
  } cases[] = {
      {"工具箱...", true}, {"工具箱…", true},    {"工具箱 … ", true}, {"工具箱.", false},
      {"工具箱..", false}, {"...工具箱", false}, {"工具…箱", false},  {"v1.2...3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_shortened_keyword(gbk(c.text)), c.shortened);
  }
  // A line block as pages before 2020 had it: one link a line after "相关搜索".
  std::string page = gbk("<html><body><div id=\"rs\">相关搜索<table><tr>");
  for (const Case& c : cases) page += gbk("<th><a href=\"/s?wd=x\">") + gbk(c.text) + "</a></th>";
  page += "</tr></table></div></body></html>";
  const PageReading reading = default_page_reader().read(page);
  std::size_t kept = 0;
  for (const Case& c : cases) kept += !c.shortened;
  EXPECT_EQ(reading.related.size(), kept);
  EXPECT_EQ(reading.dropped, std::size(cases) - kept);
  for (const std::string& keyword : reading.related) EXPECT_FALSE(is_shortened_keyword(keyword));

  std::string answer = R"({"q":"x","p":false,"g":[)";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    answer += (i ? "," : "") + std::string(R"({"q":")") + cases[i].text + "\"}";
  }
  answer += "]}";
  std::size_t shortened = 0;
  const std::vector<std::string> suggestions =
      suggestion_reader(SuggestionForm::sugrec).read(answer, &shortened);
  EXPECT_EQ(suggestions.size(), kept);
  EXPECT_EQ(shortened, std::size(cases) - kept);
}

}  // namespace
}  // namespace vantorel
