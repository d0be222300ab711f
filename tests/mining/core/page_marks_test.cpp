// The one-pass marker scan against the searches it stands for, each made on its own over the
// whole page: the same marks on small pages built to trip it, at every place a marker can
// stand in a vector block, and on the real pages.
#include "mining/core/page_marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "mining/core/markup_scan.h"
#include "mining/core/markup_tag.h"
#include "support/real_serp_pages.h"
#include "text/bytes.h"
#include "text/gbk_char.h"
#include "text/gbk_codec.h"

namespace vantorel {

// Works out the marks of a GBK page with separate plain searches in reference_marks, then has
// expect_marks hold find_page_marks and each result of find_page_marks_every_way to them. Three
// tests feed it: small hand-written pages, one text rich in markers shifted a byte at a time, and
// real pages turned into GBK. Marks are byte offsets into the GBK text, with npos for one that is
// not found. PrintTo lets GoogleTest show a mismatch as named offsets, a dash standing for npos.
void PrintTo(const PageMarks& m, std::ostream* os) {
  const auto at = [](std::size_t p) { return p == npos ? std::string("-") : std::to_string(p); };
  *os << "related " << at(m.related) << " block_end " << at(m.block_end) << " found " << at(m.found)
      << " found_about " << at(m.found_about) << " heading " << at(m.heading) << " rs_new "
      << at(m.rs_new) << " relativewords " << at(m.relativewords) << " rs " << at(m.rs);
}

namespace {

// Whether a character starts at `pos`, walking the page from its start.
bool starts_character(std::string_view page, std::size_t pos) {
  // A GBK trail byte can look like a lead byte, so only steps from the page's start tell where
  // characters begin. In "<p>\x81" followed by the heading, the heading's bytes start at 4, but
  // the walk goes from 3 to 5, since \x81 takes the next byte as its trail; 5 is not 4, so the hit
  // is refused.
  std::size_t i = 0;
  while (i < pos) i += gbk_char_size(page, i, GbkStep::lead_and_trail);
  return i == pos;
}

bool blank(char c) { return is_ascii_blank(static_cast<unsigned char>(c)); }

// The marks, each by a search of its own.
PageMarks reference_marks(std::string_view page) {
  const std::string related = gbk("相关搜索");
  PageMarks m;
  m.related = find_bytes(page, related);
  // The marker is four GBK characters, 8 bytes, so the search starts right behind it and a block
  // end that stands before it is not taken. Without a marker it starts at offset 7:
  // "1234567</table></div>" gives 7, while with "123456" in front the closer starts at 6 and is
  // missed.
  m.block_end = find_bytes(page, "</table></div>", m.related == npos ? 7 : m.related + 8);
  // The longer marker begins with the shorter one, so the two marks may differ. In
  // "找到相关结果1个找到相关结果约2个" found is 0 and found_about is 15: 12 bytes of marker, one digit and two
  // bytes of 个.
  m.found = find_bytes(page, gbk("找到相关结果"));
  m.found_about = find_bytes(page, gbk("找到相关结果约"));
  m.rs_new = find_element_with_id(page, "rs_new");
  m.relativewords = find_element_with_id(page, "relativewords");
  m.rs = find_element_with_id(page, "rs");
  HiddenMarkup hidden(page);
  // The mark `related` stays at the first raw hit, even one inside a comment or across two
  // characters; the heading has to pass further checks and may lie later. Stepping by one byte
  // rather than by the marker's length keeps a hit that overlaps a refused one.
  for (std::size_t hit = m.related; hit != npos; hit = find_bytes(page, related, hit + 1)) {
    if (!starts_character(page, hit) || hidden.end_of_hidden(hit) != npos) continue;
    std::size_t before = hit;
    while (before > 0 && blank(page[before - 1])) --before;
    std::size_t after = hit + related.size();
    while (after < page.size() && blank(page[after])) ++after;
    // A heading stands alone between tags, blanks aside, and the page's ends count as tag edges. A
    // page of the marker alone has before 0 and after 8, its size, so its heading is 0; "x" behind
    // the marker refuses it.
    if ((before == 0 || page[before - 1] == '>') && (after == page.size() || page[after] == '<')) {
      m.heading = hit;
      break;
    }
  }
  return m;
}

void expect_marks(const std::string& page, const std::string& what) {
  const PageMarks expected = reference_marks(page);
  EXPECT_EQ(find_page_marks(page), expected) << what;
  for (const PageMarks& marks : find_page_marks_every_way(page)) EXPECT_EQ(marks, expected) << what;
}

TEST(PageMarks, MatchTheSearchesTheyStandFor) {
  const std::string related = gbk("相关搜索");
  const std::string found = gbk("百度为您找到相关结果约1,234个");
  struct Case {
    const char* name;
    std::string page;
  };
  // Rows hold no expected offsets, as reference_marks works them out from the page. A change to a
  // marker rule therefore has to be made there too, or the rows that touch it fail.
  const Case cases[] = {
      {"empty", ""},
      {"nothing to find", std::string(300, 'x')},
      {"line block", "<p>" + related + "</p><a href=\"x\">kw</a>\n<br></table></div>"},
      {"block end before the marker only", "12345678</table></div>" + related + "xx"},
      {"block end from the eighth byte without a marker", "1234567</table></div>"},
      {"block end before the eighth byte", "123456</table></div>"},
      {"block end right after the marker", related + "</table></div>"},
      {"figure without 约", gbk("找到相关结果12个")},
      {"约 only later", gbk("找到相关结果1个找到相关结果约2个")},
      {"figure marker cut short", gbk("找到相关")},
      {"figure marker with another character in it", gbk("找到相") + "\xB9\xDA" + gbk("结果约1个")},
      {"ids in every form", "<p id=rs_newer><b id='rs'><div ID=\"relativewords\"><div id=rs_new/>"},
      {"id values that are no id",
       "<p xid=\"rs_new\" id=\"rs_new \" data-id=rs id==\"rs\" id=\"rs'>rs_new id=rs>"},
      {"id after a '>' inside the tag", "<p title=\"a>b\" id=\"rs_new\">"},
      {"ids and headings in comments, scripts and styles",
       "<!-- <div id=\"rs\"> <p>" + related + "</p> --><script type=x><div id=rs_new>" + related +
           "</script ><style><b id=relativewords></STYLE><div id=rs>"},
      {"comment closers too soon", "<!--><div id=rs_new>--><!---><div id=rs>-->"},
      {"script that never closes", "<script><div id=\"rs\"></scrip>"},
      {"openers that open nothing", "<scripts><styles><!- <div id='rs'>"},
      {"upper-case script", "<SCRIPT>x</Script><div id=rs>"},
      {"closer right after the id", "<script><b </script id=rs><i id=rs_new>"},
      {"heading beside text", "<p>" + related + "x</p><p> \t" + related + " </p>"},
      {"heading inside a character", "<p>\x81" + related + "</p><p>" + related + "</p>"},
      {"heading at the page's ends", related},
      {"everything", "<html><!-- c --><script>var a='</div>';</script>" + found +
                         "<div id=\"rs\"><th>" + related + "</th><a href=\"/s\">kw</a>\r\n" +
                         "</table></div><div id=\"rs_new\"></div>"},
  };
  for (const Case& c : cases) expect_marks(c.page, c.name);
}

TEST(PageMarks, FindMarkersWhereverTheyStandInABlock) {
  // Every offset across two blocks of 64 and the tail, with pairs that straddle a block's end.
  const std::string related = gbk("相关搜索");
  // Holds each mark but relativewords, with rs behind a closed script, so one shift moves them all
  // together.
  const std::string tail = "<!-- x --><div id=\"rs_new\"><p>" + related + "</p>" +
                           gbk("找到相关结果约9个") + "<a>k</a>\n" + std::string(12, 'x') +
                           "</table></div><script>a</script><b id=rs>";
  // 200 shifts are three full rounds of 64 and 8 more, so each marker starts at each place in a
  // block at least three times.
  for (std::size_t offset = 0; offset < 200; ++offset) {
    const std::string page = std::string(offset, 'd') + tail;
    expect_marks(page, "offset " + std::to_string(offset));
    // Cut short: markers at the very end.
    expect_marks(page.substr(0, offset + tail.size() / 2), "cut at " + std::to_string(offset));
  }
}

TEST(PageMarks, OnTheRealPages) {
  const std::filesystem::path dir = VANTOREL_SERP_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "real results pages not found";
  for (const testing::RealSerpPage& c : testing::real_serp_pages()) {
    // Binary mode keeps CR LF as it stands on platforms that translate line ends, so the scan
    // meets the page's own bytes.
    std::ifstream in(dir / c.file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    expect_marks(utf8_to_gbk(body.str()), c.file);
  }
}

}  // namespace
}  // namespace vantorel
