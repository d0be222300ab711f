// Where a row of the keyword table came from: the source that brought it, the keyword whose
// answer did, and how far from the seed it stands.
#pragma once

#include <cstdint>

namespace vantorel {

// The kind of answer that brought a row. The journal stores the number: new kinds go at the
// end.
enum class RowSource : std::uint8_t {
  unknown = 0,     // replayed from a journal that did not record it
  related = 1,     // a results page's related searches
  suggestion = 2,  // the search box's suggestions
  expansion = 3,   // the results page of the seed with a suffix
  other = 4,       // a source of another kind
};

struct RowOrigin {
  RowSource source = RowSource::unknown;
  // The keyword whose answer brought the row: a row's serial, 0 for the seed, or minus the
  // suffix index for an expansion query (the seed, a blank and that suffix).
  std::int32_t parent = 0;
  // 1 for the answers of the seed and of the expansion's queries, the parent's depth + 1
  // after; 0 when unknown.
  std::int32_t depth = 0;
  bool operator==(const RowOrigin&) const = default;
};

}  // namespace vantorel
