#include "mining/core/table_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vantorel {
namespace {

KeywordTable table_with_counts(const std::vector<std::string>& counts) {
  KeywordTable table;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The row must exist before its count is set: set_count takes the zero-based index, while
    // keyword and serial count from 1. Counts {"10", "9"} give kw1 with serial 1 at row 0 and kw2
    // with serial 2 at row 1.
    table.add_row("kw" + std::to_string(i + 1));
    table.set_count(static_cast<std::int32_t>(i), counts[i]);
  }
  return table;
}

std::vector<std::string> counts_of(const KeywordTable& table) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < table.row_count(); ++i) out.push_back(table.count(i));
  return out;
}

std::vector<std::int32_t> serials_of(const KeywordTable& table) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < table.row_count(); ++i) out.push_back(table.row(i).serial);
  return out;
}

TEST(Getdigits, KeepsOnlyAsciiDigits) {
  EXPECT_EQ(getdigits("1,024"), "1024");
  // The decimal point is dropped like any other sign, so 12.5 reads as 125 and not as 12.
  EXPECT_EQ(getdigits("12.5"), "125");
  EXPECT_EQ(getdigits(" 1 234 "), "1234");
  EXPECT_EQ(getdigits("\xB9\xA4\xBE\xDF"), "");
  EXPECT_EQ(getdigits(""), "");
  // A fraction still has a sign: cutting -0.5 to an integer first would give 0.
  EXPECT_EQ(cmpsign(-0.5L), -1);
  EXPECT_EQ(cmpsign(0), 0);
  EXPECT_EQ(cmpsign(1e30L), 1);
}

TEST(Sortlist, OrdersCountsAsNumbers) {
  const struct {
    std::vector<std::string> counts;
    std::vector<std::string> sorted;
  } cases[] = {
      {{"10", "9", "0", "100"}, {"0", "9", "10", "100"}},
      {{"1,000", "999", "2 000"}, {"999", "1,000", "2 000"}},
      {{"123456789012345679", "123456789012345678", "99999999999999999"},
       {"99999999999999999", "123456789012345678", "123456789012345679"}},
      {{"007", "7 ", "6"}, {"6", "007", "7 "}},  // equal values keep their order
      // Beyond 19 digits values are read as extended precision: these two are equal there.
      {{"100000000000000000001", "7", "100000000000000000000", "99999999999999999999999"},
       {"7", "100000000000000000001", "100000000000000000000", "99999999999999999999999"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    KeywordTable table = table_with_counts(c.counts);
    EXPECT_TRUE(sortlist(table, 2, 1, true));
    EXPECT_EQ(counts_of(table), c.sorted);
    const SortParams params{2, 1, true};
    for (std::int32_t i = 1; i < table.row_count(); ++i) {
      // At most 0 rather than below 0, because neighbours may be equal, as "007" and "7 " are.
      EXPECT_LE(comparerows(table.row(i - 1), table.row(i), params), 0);
    }
  }
}

TEST(Sortlist, CountWithoutDigitsLeavesTheOrderAsItWas) {
  KeywordTable table = table_with_counts({"30", "abc", "10", "20"});
  EXPECT_FALSE(sortlist(table, 2, 1, true));
  EXPECT_EQ(counts_of(table), (std::vector<std::string>{"30", "abc", "10", "20"}));
  EXPECT_EQ(serials_of(table), (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(Sortlist, SerialSortRestoresDiscoveryOrderWithGaps) {
  KeywordTable table = table_with_counts({"5", "3", "9", "1", "7"});
  table.querydone = 1;
  // Takes a row index, not a serial: row 2 holds count 9. Counts 5, 3, 1, 7 remain with serials 1,
  // 2, 4, 5, so ascending counts give serials 4, 2, 1, 5.
  table.delete_row(2);  // serial 3
  ASSERT_TRUE(sortlist(table, 2, 1, true));
  EXPECT_EQ(serials_of(table), (std::vector<std::int32_t>{4, 2, 1, 5}));
  ASSERT_TRUE(sortlist(table, 2, 1, true));  // a second click gives the same order
  EXPECT_EQ(serials_of(table), (std::vector<std::int32_t>{4, 2, 1, 5}));
  ASSERT_TRUE(sortlist(table, 0, 1, true));
  EXPECT_EQ(serials_of(table), (std::vector<std::int32_t>{1, 2, 4, 5}));
}

TEST(Sortlist, RowsAreFoundByTheirSerialWhereverTheyStand) {
  KeywordTable table = table_with_counts({"5", "3", "9", "1"});
  ASSERT_TRUE(sortlist(table, 2, 1, true));  // serials now 4, 2, 1, 3
  // Indexed by serial: serial 1 has count 5, which now stands at row 2. Serials 0 and 5 belong to
  // no row and give -1.
  const std::int32_t expected[] = {-1, 2, 1, 3, 0, -1};
  for (std::int32_t serial = 0; serial <= 5; ++serial) {
    EXPECT_EQ(table.index_of_serial(serial), expected[serial]) << serial;
  }
  table.add_row("late");  // a page after completion appends with the next serial
  EXPECT_EQ(table.index_of_serial(5), 4);
  // Removes serial 4 and moves the later rows up by one, so serial 3 goes from row 3 to row 2.
  table.delete_row(0);
  EXPECT_EQ(table.index_of_serial(4), -1);
  EXPECT_EQ(table.index_of_serial(3), 2);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(Sortlist, LargeTableOrdersAsAStableSortOfTheNumbers) {
  // Enough rows and spread for every pass of the sort, counts kept as numbers and as text side
  // by side, both directions; ties keep their order.
  std::mt19937_64 random(7);
  std::vector<std::string> counts;
  for (int i = 0; i < 5000; ++i) {
    // Every third count is below 50, so some 1,667 rows share at most 50 values and ties are
    // certain.
    const std::uint64_t n = random() % (i % 3 == 0 ? 50 : 4'000'000'000'000ULL);
    counts.push_back(i % 7 == 0 ? "0" + std::to_string(n) : std::to_string(n));
  }
  for (const bool ascending : {true, false}) {
    KeywordTable table = table_with_counts(counts);
    ASSERT_TRUE(sortlist(table, 2, 1, ascending));
    std::vector<std::int32_t> expected(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) expected[i] = static_cast<std::int32_t>(i + 1);
    // Maps a serial back to its original count; stoull reads "042" as 42, so a leading zero does
    // not change the order.
    auto value = [&](std::int32_t serial) { return std::stoull(counts[serial - 1]); };
    std::stable_sort(expected.begin(), expected.end(), [&](std::int32_t a, std::int32_t b) {
      // Descending swaps the operands instead of reversing the result, so ties stay in discovery
      // order both ways.
      return ascending ? value(a) < value(b) : value(b) < value(a);
    });
    EXPECT_EQ(serials_of(table), expected) << (ascending ? "ascending" : "descending");
  }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The sort against std::stable_sort with comparerows, the rule the table has always been sorted
// by, on tables made to reach every path: counts kept as numbers, as text with leading zeros
// or separators, beyond 31 and 64 bits and beyond 19 digits; many ties and none; serials after
// deletions.
TEST(Sortlist, GivesTheOrderOfAStableSortByComparerows) {
  std::mt19937_64 random(11);
  const auto uniform = [&](std::uint64_t below) { return std::to_string(random() % below); };
  const std::vector<std::string> edges = {"0",
                                          "1",
                                          "2147483647",
                                          "2147483648",
                                          "4294967295",
                                          "4294967296",
                                          "9999999999999999999",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "0000000000000000000000001",
                                          "1,000",
                                          "07"};
  const struct {
    const char* name;
    int rows;
    std::function<std::string(int)> count;
  } tables[] = {
      {"random 27-bit counts", 20000, [&](int) { return uniform(100'000'000); }},
      {"tie-heavy", 20000, [&](int) { return uniform(3); }},
      {"all equal", 3000, [&](int) { return std::string("42"); }},
      {"one row", 1, [&](int) { return std::string("5"); }},
      {"skewed: small counts and a few large ones", 20000,
       [&](int i) { return i % 1000 == 0 ? uniform(2'000'000'000) : uniform(16); }},
      {"counts as text among numbers", 20000,
       [&](int i) { return i % 5 == 0 ? "0" + uniform(100000) : uniform(100000); }},
      {"wide counts", 20000, [&](int) { return std::to_string(random()); }},
      {"edge counts", 3000,
       [&](int i) { return edges[static_cast<std::size_t>(i) % edges.size()]; }},
      {"edge counts shuffled", 3000, [&](int) { return edges[random() % edges.size()]; }},
  };
  for (const auto& t : tables) {
    std::vector<std::string> counts;
    for (int i = 0; i < t.rows; ++i) counts.push_back(t.count(i));
    for (const std::int32_t column : {2, 0}) {
      KeywordTable table = table_with_counts(counts);
      if (column == 0) {
        // Serials with gaps, in the order of a sort by count.
        for (std::int32_t i = table.row_count() - 1; i >= 0; i -= 7) table.delete_row(i);
        ASSERT_TRUE(sortlist(table, 2, 1, true));
      }
      std::vector<KeywordRow> expected;
      for (std::int32_t i = 0; i < table.row_count(); ++i) expected.push_back(table.row(i));
      const SortParams params{column, 1, true};
      std::stable_sort(expected.begin(), expected.end(),
                       [&](const auto& a, const auto& b) { return comparerows(a, b, params) < 0; });
      ASSERT_TRUE(sortlist(table, column, 1, true)) << t.name;
      std::vector<std::int32_t> want;
      for (const KeywordRow& r : expected) want.push_back(r.serial);
      EXPECT_EQ(serials_of(table), want) << t.name << ", column " << column;
    }
  }
}

}  // namespace
}  // namespace vantorel
