#include "mining/core/resume_plan.h"

#include "mining/core/suffix_table.h"

namespace vantorel {

std::vector<ResumeAsk> resume_asks(const JournalReplay& replay, const KeywordTable& table) {
  std::vector<ResumeAsk> asks;
  const std::string& seed = replay.settings.seed;
  if (!replay.seed_handled) asks.push_back({QueryKey{}, true, seed, kNoRowTag});
  for (const std::int32_t serial : replay.unhandled_rows) {
    const std::int32_t row = table.index_of_serial(serial);
    if (row >= 0)
      asks.push_back({QueryKey{serial, 0}, true, table.keyword(row), std::to_string(row)});
  }
  for (const std::int32_t index : replay.unhandled_suffixes) {
    asks.push_back({QueryKey{0, index}, true, suffix_query(seed, index), kNoRowTag});
  }
  for (const QueryKey key : replay.unhandled_suggestions) {
    if (key.serial > 0) {
      const std::int32_t row = table.index_of_serial(key.serial);
      if (row >= 0) asks.push_back({key, false, table.keyword(row), kNoRowTag});
    } else {
      asks.push_back(
          {key, false, key.suffix > 0 ? suffix_query(seed, key.suffix) : seed, kNoRowTag});
    }
  }
  return asks;
}

}  // namespace vantorel
