// The constant suffix table of the expansion: 3,537 one-character GBK rows (Latin letters,
// digits and 3,500 common Chinese characters) in a fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

inline constexpr std::size_t kSuffixCount = 3537;

// Row i of the suffix table, GBK bytes (one byte for rows 0-36, two for rows 37-3536).
const std::vector<std::string>& suffix_table();

// The expansion's query: the seed, one blank and the suffix at `index`.
std::string suffix_query(std::string_view seed, std::int32_t index);

}  // namespace vantorel
