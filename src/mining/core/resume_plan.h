// What a crawl going on from its journal asks again: every request the journal left
// unanswered, in the order they were first asked (pages first: the seed, the rows before the
// walk position, the expansion's suffixes; then the suggestions never merged).
#pragma once

#include <string>
#include <vector>

#include "mining/core/journal.h"
#include "mining/core/keyword_table.h"
#include "mining/core/myhttpget.h"
#include "mining/core/row_origin.h"

namespace vantorel {

struct ResumeAsk {
  QueryKey key;
  bool page = true;     // the results page; otherwise the suggestions
  std::string keyword;  // GBK
  std::string tag;      // the page request's tag
};

// `table` holds what the journal replayed.
std::vector<ResumeAsk> resume_asks(const JournalReplay& replay, const KeywordTable& table);

}  // namespace vantorel
