/*
 * Runs the markup scanning functions over short literal texts and compares byte offsets,
 * substrings and flags. Most inputs plant look-alike markup in comments, scripts, styles, quoted
 * values or other attributes, so a plain substring search would give wrong answers. The functions
 * are called independently of one another, and TagScanner is the one with state: it moves forward
 * through its text until next() returns nothing.
 */
#include "mining/core/markup_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vantorel {
namespace {

TEST(MarkupScan, FindsTheStartTagWithTheIdOutsideCommentsScriptsAndStyles) {
  struct Case {
    const char* name;
    std::string text;
    const char* tag;  // the last occurrence of this tag is the one found; nullptr: none
  };
  const Case cases[] = {
      {"double quotes", "<p>x</p><div class=\"a\" id=\"rs_new\">", "<div"},
      {"single quotes, upper-case name", "<DIV ID='rs_new'>", "<DIV"},
      {"unquoted", "<div id=rs_new>", "<div"},
      {"another attribute holding the id", "<div data-id=\"rs_new\" class=\"rs_new\">", nullptr},
      {"a longer id", "<div id=\"rs_new2\">", nullptr},
      {"the id as text", "<p>id=\"rs_new\"</p>", nullptr},
      {"in a comment", "<!-- <div id=\"rs_new\"> --><div id=\"rs_new\">", "<div"},
      {"in a script, either case",
       "<script>'<div id=\"rs_new\">'</script><SCRIPT type=x>'<div id=\"rs_new\">'</SCRIPT>"
       "<b id=\"rs_new\">",
       "<b"},
      {"in a style", "<style>/* <i id=\"rs_new\"> */</style><i id=\"rs_new\">", "<i"},
      {"a comment never closed hides the rest", "<!-- <div id=\"rs_new\">", nullptr},
      {"the id twice in one tag", "<div title=\" id='rs_new'\" id=\"rs_new\">", "<div"},
  };
  for (const Case& c : cases) {
    // Decoys stand before the real tag, so the last occurrence is the wanted one. In the comment
    // case the decoy starts at byte 5 and the expected tag at byte 26.
    const std::size_t expected = c.tag ? c.text.rfind(c.tag) : std::string::npos;
    EXPECT_EQ(find_element_with_id(c.text, "rs_new"), expected) << c.name;
  }
}

TEST(MarkupScan, MatchesClassNamesByPrefix) {
  EXPECT_TRUE(has_class_prefix("<a class=\"c-line-clamp1 rs-link_2DE3Q\">", "rs-link_"));
  EXPECT_TRUE(has_class_prefix("<a href=x CLASS='rs-link_Zz'>", "rs-link_"));
  EXPECT_TRUE(has_class_prefix("<span class=\"rs-text_3K5mR\n    rs-text-len_1w\">", "rs-text_"));
  // The prefix has to match at the start of a class name, not inside one.
  EXPECT_FALSE(has_class_prefix("<a class=\"xrs-link_2DE3Q\">", "rs-link_"));
  EXPECT_FALSE(has_class_prefix("<a title=\"rs-link_x\" data-class=\"rs-link_x\">", "rs-link_"));
  EXPECT_EQ(attribute_value("<a title=\"a>b\" href='/s?wd=1'>", "href"), "/s?wd=1");
  // An attribute without a value is present and empty, unlike an absent one, which gives no value
  // at all.
  EXPECT_EQ(attribute_value("<a hidden>", "hidden"), "");
  EXPECT_FALSE(attribute_value("<a>", "href").has_value());
}

TEST(MarkupScan, AnElementEndsAtTheTagThatClosesIt) {
  const std::string text =
      "<div id=a><div>x</div><!-- </div> --><script>'</div>'</script><br/></div>after</div>";
  // The inner div takes the first closing tag, those in the comment and the script do not count,
  // and the br opens no level.
  EXPECT_EQ(element_extent(text, 0), text.substr(0, text.find("after")));
  // No closing tag: the element runs to the end of the text.
  EXPECT_EQ(element_extent("<div><div></div>", 0), "<div><div></div>");
}

TEST(MarkupScan, TagScannerStepsOverHiddenPartsAndQuotedGreaterThans) {
  const std::string text = "a < b<!-- <x> --><a title=\"1>2\" href=x>t</a ><style><q></style>";
  TagScanner tags(text, 0);
  std::string seen;
  while (const std::optional<MarkupTag> tag = tags.next()) {
    seen += std::string(tag->closing ? "/" : "") + std::string(tag->name) + " ";
  }
  // The lone less-than sign yields no tag, and neither do x in the comment or q in the style; the
  // style's own two tags are still reported.
  EXPECT_EQ(seen, "a /a style /style ");
}

}  // namespace
}  // namespace vantorel
