/*
 * Turns one answered request into changes to the keyword table. getstr sets aside answers of
 * another generation and stops at verification pages before it touches the table; otherwise it
 * stores the count on the requested row, merges the related keywords and works out the progress
 * from the table as it then stands. answer_origin builds an origin in the form merge_keywords
 * attaches to new rows.
 */
#include "mining/core/page_handler.h"

#include <algorithm>
#include <charconv>

#include "mining/core/blocked_page.h"
#include "text/bytes.h"
#include "text/case_fold.h"

namespace vantorel {

// A positive serial wins, and the tag is parsed only without one. The whole tag must be an index
// in range: "3x" gives -1, and so does "12" in a table of 12 rows.
std::int32_t requested_row(const Tmyhttpget& sender, const KeywordTable& table) {
  if (sender.serial > 0) return table.index_of_serial(sender.serial);
  std::int32_t index = -1;
  const std::string& tag = sender.tagstr;
  const auto [end, ec] = std::from_chars(tag.data(), tag.data() + tag.size(), index);
  if (ec != std::errc() || end != tag.data() + tag.size()) return -1;
  return index >= 0 && index < table.row_count() ? index : -1;
}

RowOrigin answer_origin(const KeywordTable& table, QueryKey key, RowSource source) {
  RowOrigin origin{source, key.suffix > 0 ? -key.suffix : key.serial, 1};
  if (source == RowSource::related && key.suffix > 0) origin.source = RowSource::expansion;
  if (key.serial > 0) {
    const std::int32_t parent = table.index_of_serial(key.serial);
    // Depth 0 means unknown and is passed on: a parent at depth 2 gives 3, a missing parent or one
    // at 0 gives 0. Answers for the seed or an expansion keep depth 1.
    const std::int32_t depth = parent < 0 ? 0 : table.origin(parent).depth;
    origin.depth = depth > 0 ? depth + 1 : 0;
  }
  return origin;
}

std::int32_t merge_keywords(const std::vector<std::string>& keywords, KeywordTable& table,
                            const PageContext& context, std::int32_t* filtered,
                            const RowOrigin& origin, MergeLimits* limits) {
  // Every row of one answer stands at the same depth (0 when unknown, which no limit bounds).
  if (limits && limits->max_depth > 0 && origin.depth > limits->max_depth) return 0;
  std::int32_t added = 0;
  for (const std::string& keyword : keywords) {
    // An empty seed occurs in no keyword, so with the filter on nothing passes.
    if (context.filter_on && !contains_bytes(keyword, context.seed)) {
      if (filtered) ++*filtered;
      continue;
    }
    if (limits) {
      // Reaching the row limit ends the whole merge, whereas a filtered or excluded keyword is
      // only skipped.
      if (limits->max_rows > 0 && table.rowserial >= limits->max_rows) break;
      // A keyword already seen goes on to add_new_row even when it is excluded, so kept_out
      // gathers only unseen ones.
      if (!table.is_seen(keyword) && limits->excluded.excludes(keyword)) {
        limits->kept_out.insert(fold_case(keyword, FoldWidth::ascii));
        continue;
      }
    }
    if (table.add_new_row(keyword, origin)) ++added;
  }
  return added;
}

Progress compute_progress(std::int32_t row_count, std::int32_t walkindex) {
  const std::int32_t maximum = row_count - 1;
  // This also keeps the bounds of std::clamp in order. Five rows with walkindex 9 give 1, 4, 4; a
  // single row gives the default Progress.
  if (maximum < 1) return Progress{};
  return Progress{1, maximum, std::clamp(walkindex, 1, maximum)};
}

PageOutcome getstr(const Tmyhttpget& sender, std::string result, KeywordTable& table,
                   const PageContext& context, const PageReader& reader) {
  PageOutcome outcome;
  if (sender.generation != context.generation) {
    outcome.set_aside = true;
    return outcome;
  }
  const std::string page = normalise_page(std::move(result));
  if (is_verification_page(page)) {
    outcome.blocked = true;
    return outcome;
  }
  PageReading reading = reader.read(page);
  if (sender.tagstr != kNoRowTag && reading.count.set) {
    outcome.counted_row = requested_row(sender, table);
    if (outcome.counted_row >= 0)
      table.set_count(outcome.counted_row, std::move(reading.count.value));
  }
  outcome.keywords_read = static_cast<std::int32_t>(reading.related.size());
  outcome.keywords_dropped = static_cast<std::int32_t>(reading.dropped);
  outcome.rows_added = merge_keywords(reading.related, table, context, &outcome.keywords_filtered);
  outcome.progress = compute_progress(table.row_count(), context.walkindex);
  return outcome;
}

}  // namespace vantorel
