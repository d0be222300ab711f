/*
 * Hands made-up result pages to getstr and checks what they do to a KeywordTable: which links
 * become rows, which row takes the count, and what PageOutcome reports. The request says which row
 * asked, by index tag and serial, while the context holds the filter switch, the seed and the
 * current generation. A page from another generation is dropped before it can touch the table;
 * otherwise its keywords are merged and its figure goes to the row that asked, if that row still
 * exists. The last test checks compute_progress, which needs no table.
 */
#include "mining/core/page_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mining/core/table_sort.h"
#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::serp_page;

std::vector<std::string> keywords(const KeywordTable& table) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < table.row_count(); ++i) out.push_back(gbk_to_utf8(table.keyword(i)));
  return out;
}

// Belongs to no row, so its page can add keywords but set no count.
Tmyhttpget seed_request() { return Tmyhttpget{"", kNoRowTag, 0, 0}; }

// Reads the serial at the time of the call, so build the request before deleting or sorting, as a
// real one is sent before its page returns. The index in the tag may then go stale; the serial
// does not.
Tmyhttpget row_request(const KeywordTable& table, std::int32_t index) {
  return Tmyhttpget{"", std::to_string(index), 0, table.row(index).serial};
}

// Members are initialized in the order they stand, so seed must stay above context, which is built
// from it. The filter starts on, and tests that use keywords without the seed turn it off.
struct HandlerTest : ::testing::Test {
  KeywordTable table;
  std::string seed = gbk("工具");
  PageContext context{true, seed, 0, 0};
};

TEST_F(HandlerTest, FilterAddsOnlyKeywordsHoldingTheSeedAndForgetsTheRest) {
  // 软件 lacks the seed and is passed over without entering the seen set, so the unfiltered page
  // below can still add it. seo工具 does hold the seed but counts as a repeat of SEO工具, since case
  // is ignored.
  getstr(seed_request(), serp_page({"工具箱", "软件", "SEO工具", "seo工具"}), table, context);
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"工具箱", "SEO工具"}));
  EXPECT_FALSE(table.is_seen(gbk("软件")));

  context.filter_on = false;
  const PageOutcome outcome = getstr(seed_request(), serp_page({"软件", "工具箱"}), table, context);
  EXPECT_EQ(outcome.rows_added, 1);
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"工具箱", "SEO工具", "软件"}));
  // Neither the filtered keyword nor the repeat used up a serial.
  EXPECT_EQ(table.row(2).serial, 3);
  EXPECT_EQ(table.count(2), "0");
}

TEST_F(HandlerTest, EmptySeedWithTheFilterOnAddsNothing) {
  context.seed = "";
  getstr(seed_request(), serp_page({"工具箱", ""}), table, context);
  EXPECT_EQ(table.row_count(), 0);
  // The filtered pass remembered nothing, so the same page now adds 工具箱.
  context.filter_on = false;
  getstr(seed_request(), serp_page({"工具箱", ""}), table, context);
  // An empty link text is no keyword: it would make a row of blanks.
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"工具箱"}));
}

TEST_F(HandlerTest, CountGoesToTheRequestedRowOnly) {
  context.filter_on = false;
  for (int i = 0; i < 8; ++i) table.add_row("kw" + std::to_string(i));
  // A seed page never sets a count, even when it holds the figure.
  getstr(seed_request(), serp_page({}, "9,999"), table, context);
  for (std::int32_t i = 0; i < table.row_count(); ++i) EXPECT_EQ(table.count(i), "0");

  const PageOutcome outcome =
      getstr(row_request(table, 5), serp_page({"new"}, "1,234"), table, context);
  EXPECT_EQ(outcome.counted_row, 5);
  // The comma is dropped from "1,234". The loop also covers row 8, the keyword "new" that this
  // same page added: the figure is not its own, so it stays at "0".
  for (std::int32_t i = 0; i < table.row_count(); ++i) {
    EXPECT_EQ(table.count(i), i == 5 ? "1234" : "0") << i;
  }
  // A page without a figure leaves the count as it is.
  getstr(row_request(table, 5), serp_page({}), table, context);
  EXPECT_EQ(table.count(5), "1234");
  // Markup in the figure sets it to "0".
  getstr(row_request(table, 5), serp_page({}, "<b>7</b>"), table, context);
  EXPECT_EQ(table.count(5), "0");
}

TEST_F(HandlerTest, ReplyForADeletedRowMergesButSetsNoCount) {
  context.filter_on = false;
  for (int i = 0; i < 4; ++i) table.add_row("kw" + std::to_string(i));
  // Tag "2" with serial 3. After the deletion index 2 is kw3, so going by the tag would give kw3
  // the 55; the serial is no longer found, and counted_row is -1. The page's keywords are merged
  // all the same.
  const Tmyhttpget request = row_request(table, 2);
  table.delete_row(2);
  const PageOutcome outcome = getstr(request, serp_page({"fresh"}, "55"), table, context);
  EXPECT_EQ(outcome.counted_row, -1);
  for (std::int32_t i = 0; i < table.row_count(); ++i) EXPECT_EQ(table.count(i), "0");
  EXPECT_EQ(keywords(table).back(), "fresh");

  // The tag alone (no serial) designates the row at that index.
  getstr(Tmyhttpget{"", "1", 0, 0}, serp_page({}, "8"), table, context);
  EXPECT_EQ(table.count(1), "8");
  getstr(Tmyhttpget{"", "99", 0, 0}, serp_page({}, "8"), table, context);  // no such row
}

TEST_F(HandlerTest, ReplyFollowsItsRowThroughASort) {
  context.filter_on = false;
  for (const char* count : {"30", "10", "20"}) {
    table.add_row(std::string("kw") + count);
    table.set_count(table.row_count() - 1, count);
  }
  const Tmyhttpget request = row_request(table, 0);  // kw30, serial 1
  // The tag still says 0, where kw10 now stands. Serial 1 leads to kw30 at index 2, which takes
  // the 31.
  ASSERT_TRUE(sortlist(table, 2, 1, true));          // now kw10, kw20, kw30
  const PageOutcome outcome = getstr(request, serp_page({}, "31"), table, context);
  EXPECT_EQ(outcome.counted_row, 2);
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"kw10", "kw20", "kw30"}));
  EXPECT_EQ(table.count(2), "31");
  EXPECT_EQ(table.count(0), "10");
}

TEST_F(HandlerTest, PageOfAnEarlierCrawlIsSetAsideWhole) {
  context.filter_on = false;
  table.add_row("kw");
  context.generation = 2;
  Tmyhttpget stale = row_request(table, 0);
  // The request is from generation 1 and the context is at 2. The row it names still exists, yet
  // it gets no count, and "late" is not added.
  stale.generation = 1;
  const PageOutcome outcome = getstr(stale, serp_page({"late"}, "5"), table, context);
  EXPECT_TRUE(outcome.set_aside);
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"kw"}));
  EXPECT_EQ(table.count(0), "0");
}

TEST_F(HandlerTest, PageAfterCompletionStillMergesAndCounts) {
  context.filter_on = false;
  table.add_row("kw");
  // A finished walk does not close the table: pages asked for earlier may still arrive and are
  // used in full.
  table.querydone = 1;
  getstr(row_request(table, 0), serp_page({"more"}, "3"), table, context);
  EXPECT_EQ(keywords(table), (std::vector<std::string>{"kw", "more"}));
  EXPECT_EQ(table.count(0), "3");
}

TEST_F(HandlerTest, APageOfAMillionLinksYieldsTheFirstFewHundredAndCountsTheRest) {
  // None of the generated keywords holds the seed, so with the filter on no row would be added.
  context.filter_on = false;
  // The block as the line reader reads it: blank links first (neither kept nor counted), then
  // a million links, each ending its line, then the block's end.
  std::string page = gbk("相关搜索") + "<a href=\"/s\"> </a>\n<a>\t</a>\n";
  constexpr int kLinks = 1'000'000;
  for (int i = 0; i < kLinks; ++i) page += "<a href=\"/s\">k" + std::to_string(i) + "</a>\n";
  page += "</td></tr></table></div>";
  const PageOutcome outcome = getstr(seed_request(), page, table, context);
  EXPECT_EQ(outcome.rows_added, static_cast<std::int32_t>(kRelatedLimit));
  // Added and dropped together make exactly kLinks, which shows that the two blank links are in
  // neither figure.
  EXPECT_EQ(outcome.keywords_dropped, kLinks - static_cast<std::int32_t>(kRelatedLimit));
  ASSERT_EQ(table.row_count(), static_cast<std::int32_t>(kRelatedLimit));
  EXPECT_EQ(table.keyword(0), "k0");
  EXPECT_EQ(table.keyword(table.row_count() - 1), "k" + std::to_string(kRelatedLimit - 1));
  // The dropped ones are not remembered: a later page that lists one adds it.
  getstr(seed_request(), serp_page({"k" + std::to_string(kRelatedLimit)}), table, context);
  // The added keyword is the first one dropped above. That it fits also shows the limit holds for
  // a page, not for the whole table.
  EXPECT_EQ(table.row_count(), static_cast<std::int32_t>(kRelatedLimit) + 1);
}

// The three numbers are the range's start, its end and the position. Twelve rows give 1 to 11,
// with walkindex 0 raised to 1 and 40 lowered to 11. With one row or none, rows - 1 would be no
// usable end, so the range is 0 to 1 and the position 0.
TEST(Progress, RangeIsOneToLastRowAndPositionIsHeldWithin) {
  const struct {
    std::int32_t rows, walkindex;
    Progress progress;
  } cases[] = {
      {12, 3, {1, 11, 3}}, {12, 0, {1, 11, 1}}, {12, 40, {1, 11, 11}},
      {2, 1, {1, 1, 1}},   {1, 0, {0, 1, 0}},   {0, 0, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_progress(c.rows, c.walkindex), c.progress) << c.rows << " " << c.walkindex;
  }
}

}  // namespace
}  // namespace vantorel
