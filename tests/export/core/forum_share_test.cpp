/*
 * Checks the text and the request body with which a keyword table is shared as a forum post. The
 * table becomes a message of notice, empty line, header and rows, and the seed, row count and time
 * become a subject. share_post_body then takes both unencoded and encodes them into the form
 * fields. The tests follow that path, first each piece alone and then the message inside the body.
 */
#include "export/core/forum_share.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// A table of `rows` rows "k1", "k2", ... whose counts are their positions times ten.
KeywordTable table_of(int rows) {
  KeywordTable table;
  for (int i = 0; i < rows; ++i) {
    table.add_row(std::string("k").append(std::to_string(i + 1)));
    table.set_count(i, std::to_string((i + 1) * 10));
  }
  return table;
}

// The encoder in its form mode, called directly so that expected field values can be worked out
// apart from share_post_body.
std::string form_value(std::string_view bytes) { return percent_encode(bytes, PercentKeep::form); }

// The pieces between CR LF pairs; a text ending in CR LF gives a last empty piece.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t hit; (hit = text.find("\r\n", start)) != std::string::npos; start = hit + 2) {
    lines.push_back(text.substr(start, hit - start));
  }
  // After a final CR LF, start equals the text's length, which substr accepts and answers with an
  // empty string.
  lines.push_back(text.substr(start));
  return lines;
}

TEST(ShareMessage, NoticeEmptyLineHeaderThenTheFirst300Rows) {
  const std::string message = share_message(table_of(502));
  const std::vector<std::string> lines = crlf_lines(message);
  // Three lines stand before the rows, 300 of the 502 rows follow, and the closing CR LF adds one
  // empty piece: 304 in all.
  ASSERT_EQ(lines.size(), 3u + 300u + 1u);
  EXPECT_EQ(lines[0], gbk("本帖仅提供最多300个关键词浏览，如要查询更多内容请使用Vantorel！！"));
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], gbk("序号,关键词,百度收录量"));
  EXPECT_EQ(lines[3], "1,k1,10");
  EXPECT_EQ(lines[302], "300,k300,3000");
  EXPECT_EQ(lines[303], "") << "the last row line is followed by CR LF";
  // No bare CR or LF anywhere: every line break is the pair.
  std::size_t crs = 0;
  std::size_t lfs = 0;
  for (const char c : message) {
    crs += c == '\r';
    lfs += c == '\n';
  }
  // 304 pieces have 303 separators between them, so equal totals of 303 leave no CR or LF outside
  // a pair.
  EXPECT_EQ(crs, 303u);
  EXPECT_EQ(lfs, 303u);
}

TEST(ShareMessage, RowTextsKeepTheKeywordBytesAsTheyAre) {
  KeywordTable table;
  table.add_row(gbk("工具,箱"));
  table.set_count(0, "12345");
  // Index 3 is the first row. Its keyword's comma stays unquoted, unlike in the CSV export.
  EXPECT_EQ(crlf_lines(share_message(table))[3], gbk("1,工具,箱,12345"));
}

TEST(ShareSubject, SeedCountAndTimeInTheirPlaces) {
  // The number shown is one less than the row count passed in: 1000 rows read as 999. An empty
  // seed or time leaves its place empty and the surrounding text unchanged.
  const struct {
    std::string seed;
    std::int32_t rows;
    std::string time;
    std::string expected;
  } cases[] = {
      {gbk("工具"), 1000, "2024/3/5 14:07:09",
       gbk("[关键词分享] 查询“工具”，共查询到999个关键词！时间：2024/3/5 14:07:09")},
      {"seo", 502, "2024/3/5", gbk("[关键词分享] 查询“seo”，共查询到501个关键词！时间：2024/3/5")},
      {"", 601, "", gbk("[关键词分享] 查询“”，共查询到600个关键词！时间：")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(share_subject(c.seed, c.rows, c.time), c.expected) << c.rows;
  }
  // The quotation marks are the full-width GBK pair A1B0 / A1B1.
  const std::string subject = share_subject("x", 502, "t");
  // The x between the escapes is safe to write directly: it is no hex digit, so it ends the escape
  // before it.
  EXPECT_NE(subject.find("\xA1\xB0x\xA1\xB1"), std::string::npos);
}

// Encoding goes byte by byte without regard to characters: ASCII letters and digits stay, a space
// becomes a plus, and the rest become upper-case hex. A two-byte character can therefore come out
// half encoded.
TEST(EncodeFormValue, EachByteByTheTable) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {" ", "+"},
      {"AZaz09", "AZaz09"},
      {"&", "%26"},
      {"=", "%3D"},
      {"+", "%2B"},
      {"%", "%25"},
      {",", "%2C"},
      {"-", "%2D"},
      {".", "%2E"},
      {":", "%3A"},
      {"[", "%5B"},
      {"]", "%5D"},
      {"_~*", "%5F%7E%2A"},
      {"\r\n", "%0D%0A"},
      {std::string(1, '\0'), "%00"},
      {"\x7F\x80\xFF", "%7F%80%FF"},
      {"\x81\x41", "%81A"},                  // 丄: the second byte is the letter A
      {"\xB9\xA4\xBE\xDF", "%B9%A4%BE%DF"},  // 工具
      {"a b&c=d", "a+b%26c%3Dd"},
  };
  for (const auto& c : cases) EXPECT_EQ(form_value(c.in), c.out) << c.out;
}

TEST(SharePostBody, FiveFieldsInOrderEachFollowedByAmpersand) {
  EXPECT_EQ(share_post_body("bob", "s t", "m\r\n"),
            "action=newthread&username=bob&subject=s+t&message=m%0D%0A&fid=19&");
  EXPECT_EQ(share_post_body("", "", ""), "action=newthread&username=&subject=&message=&fid=19&");
}

TEST(SharePostBody, TheMessageShowsItsLineBreaksAsEncodedPairs) {
  const std::string message = share_message(table_of(502));
  const std::string body = share_post_body("u", "s", message);
  const std::string value = form_value(message);
  ASSERT_NE(body.find("&message=" + value + "&fid=19&"), std::string::npos);
  // The notice's own line break, then the empty line 2.
  const std::string notice = form_value(crlf_lines(message)[0]);
  // The two encoded line breaks take six characters each, hence the 12.
  EXPECT_EQ(value.substr(0, notice.size() + 12), notice + "%0D%0A%0D%0A");
  EXPECT_TRUE(value.ends_with("%0D%0A300%2Ck300%2C3000%0D%0A")) << value.substr(value.size() - 40);
}

}  // namespace
}  // namespace vantorel
