// The page handler `getstr`: brings a received page into GBK, merges its unseen related
// searches into the keyword table, sets the requested row's count and computes the progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "mining/core/crawl_settings.h"
#include "mining/core/excluded_words.h"
#include "mining/core/keyword_table.h"
#include "mining/core/myhttpget.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"

namespace vantorel {

// The bounds a crawl's merges keep to (see WalkLimits), with the excluded words ready to test
// and the keywords they kept out so far (each counted once, in ASCII case).
struct MergeLimits {
  MergeLimits() = default;
  explicit MergeLimits(const WalkLimits& limits)
      : max_depth(limits.max_depth), max_rows(limits.max_rows), excluded(limits.exclude) {}
  std::int32_t max_depth = 0;
  std::int32_t max_rows = 0;
  ExcludedWords excluded;
  std::unordered_set<std::string> kept_out;
};

// What the window holds at the moment a page is handled.
struct PageContext {
  bool filter_on = true;  // chk1: keywords must contain the seed
  std::string_view seed;  // edt1's current text, GBK
  std::int32_t walkindex = 0;
  std::uint32_t generation = 0;  // the current crawl
};

// The progress bar's range and position after a page.
struct Progress {
  std::int32_t minimum = 0;
  std::int32_t maximum = 1;
  std::int32_t position = 0;
  bool operator==(const Progress&) const = default;
};

struct PageOutcome {
  bool set_aside = false;              // a page of an earlier crawl: nothing changed
  bool blocked = false;                // a security-verification page: nothing changed
  bool failed = false;                 // no page came back: nothing changed
  std::int32_t keywords_read = 0;      // related searches the page held
  std::int32_t keywords_filtered = 0;  // of them, left out for lacking the seed (filter on)
  std::int32_t keywords_dropped = 0;   // related searches past kRelatedLimit, left out
  std::int32_t rows_added = 0;         // appended at the end of the table
  std::int32_t counted_row = -1;       // the row whose count was set, or -1
  Progress progress;
};

// The merge step alone: adds each keyword not seen (and containing the seed when the filter
// is on) as a new row with `origin`. Returns the number of rows added; `filtered`, when given,
// counts the keywords the filter left out, seen or not. With `limits`, nothing deeper than
// their depth and no row past their row count (counted by serial, so rows deleted after the
// crawl give no room) is added, nor a keyword holding an excluded word, which goes into their
// `kept_out`.
std::int32_t merge_keywords(const std::vector<std::string>& keywords, KeywordTable& table,
                            const PageContext& context, std::int32_t* filtered = nullptr,
                            const RowOrigin& origin = {}, MergeLimits* limits = nullptr);
// No row past the limits' row count can be added any more.
inline bool rows_full(const KeywordTable& table, const WalkLimits& limits) {
  return limits.max_rows > 0 && table.rowserial >= limits.max_rows;
}

// The origin of the rows an answer of `source` for `key` brings: a results page of an expansion
// query brings expansion rows; their parent is the keyword asked, their depth one more than
// its row's (1 for the seed's and the expansion's, 0 when the parent's is unknown).
RowOrigin answer_origin(const KeywordTable& table, QueryKey key, RowSource source);

// The row a row request's count belongs to: the row with its serial wherever it stands now,
// or for a request carrying no serial the row at its tag's index; -1 when there is none.
std::int32_t requested_row(const Tmyhttpget& sender, const KeywordTable& table);

// The progress step: range 1 to row count - 1, position walkindex held within it. With fewer
// than two rows the range is empty and the bar is shown empty (0 of 0 to 1).
Progress compute_progress(std::int32_t row_count, std::int32_t walkindex);

// A page of an earlier crawl (generation differs) is set aside whole, and a security-verification
// page (see is_verification_page) changes nothing either. Otherwise its related
// searches are merged, and for a row request its count goes to the row with the requested
// serial wherever it stands now (dropped when that row is gone), or, for a request carrying no
// serial, to the row at the tag's index when there is one.
PageOutcome getstr(const Tmyhttpget& sender, std::string result, KeywordTable& table,
                   const PageContext& context, const PageReader& reader = default_page_reader());

}  // namespace vantorel
