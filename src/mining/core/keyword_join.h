// The join of a keyword's answers from several sources: each merges right after the one
// before it in source order (the results page first), whichever comes first, so the table is
// the same however the answers arrive. An answer given up merges as none.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mining/core/myhttpget.h"

namespace vantorel {

class KeywordJoin {
 public:
  // One source's answer for a keyword: its keywords, or none when it was given up.
  struct Answer {
    std::size_t source = 0;
    std::vector<std::string> keywords;
    bool got = false;
  };

  void clear() { slots_.clear(); }
  // The keyword's answers are awaited from the sources `asked` marks; the others count as
  // merged.
  void expect(QueryKey key, std::vector<bool> asked);
  // One answer came or was given up; returns the answers that merge now, in merge order.
  std::vector<Answer> settle(QueryKey key, Answer answer);
  // The source's answer is not waited for (its page was blocked): the answers after it merge
  // now, and it merges as it comes. Returns those that merge now.
  std::vector<Answer> release(QueryKey key, std::size_t source);
  // Answers of the keyword are still awaited or held.
  bool open(QueryKey key) const { return slots_.count(key) > 0; }

 private:
  struct Slot {
    std::vector<bool> settled;
    std::vector<bool> passing;  // released: its answer merges as it comes
    std::vector<std::optional<Answer>> held;
    std::size_t next = 0;  // the first source not yet merged
  };
  // Moves past the sources settled in order; gives what merges, and drops a slot merged whole.
  std::vector<Answer> advance(std::map<QueryKey, Slot>::iterator it);

  std::map<QueryKey, Slot> slots_;
};

}  // namespace vantorel
