// The export's row lines: the row text of the column list (mining/core/table_columns.h), each
// followed by CR LF; with `quote`, a field that holds a comma, a double quote, CR or LF is
// quoted as CSV does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/core/export_rows.h"
#include "mining/core/keyword_table.h"

namespace vantorel {

// A buffer of this size holds the lines of a few thousand rows.
inline constexpr std::size_t kRowBufferBytes = 1 << 16;

// Writes the lines of rows [first, end) at the start of `buffer`, which is grown as they need;
// returns their length. Only reads the table, so that parts of it may be formatted on several
// threads at once.
std::size_t format_rows(const KeywordTable& table, std::int32_t first, std::int32_t end, bool quote,
                        std::vector<char>& buffer);

// The same with each row's origin after the three columns: source, parent keyword (quoted as
// the keyword is) and depth (nothing when unknown). `origins` must bear reading from several
// threads.
std::size_t format_origin_rows(const KeywordTable& table, const OriginTexts& origins,
                               std::int32_t first, std::int32_t end, bool quote,
                               std::vector<char>& buffer);

}  // namespace vantorel
