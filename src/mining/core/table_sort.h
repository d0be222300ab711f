// Sorting the keyword table by a column: always ascending, the values compared as the numbers
// their digits spell (serials for column 0, result counts for column 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "mining/core/keyword_table.h"

namespace vantorel {

struct SortParams {
  std::int32_t column = 0;
  std::uint8_t mode = 1;  // numeric, the only mode
  bool ascending = true;
};

// The bytes "0" to "9" of the text, in their order.
std::string getdigits(std::string_view text);
int cmpsign(long double x);
// Negative when a belongs before b, 0 when equal, positive after. Both values must hold digits.
int comparerows(const KeywordRow& a, const KeywordRow& b, const SortParams& params);

// Sorts the table by the column (0 or 2). A value without any digit cannot be compared: the
// sort is then given up before anything moves and the table keeps its order. Returns whether
// the table was sorted. The origin columns (3 to 5, table_columns.h) sort ascending too and
// keep the order of equal rows: by source in the order related searches, suggestions,
// expansion; by parent in the order the parents were found (the seed, the expansion's queries
// by suffix, then rows by serial); by depth. Rows of unknown origin come first.
bool sortlist(KeywordTable& table, std::int32_t column, std::uint8_t mode, bool ascending);

}  // namespace vantorel
