// The suggestions' JSON form (/sugrec): UTF-8 JSON whose "g" array holds one object per
// suggestion, the keyword under "q".
#pragma once

#include <string_view>

#include "mining/core/suggestion_reader.h"

namespace vantorel {

// Reads {"q":…,"p":…,"g":[{"type":"sug","sa":…,"q":"keyword"},…]}: the "q" strings of "g" in
// order, brought to GBK (characters GBK lacks become "?"). A missing "g" gives no keyword; so
// does a "g" that is no array. An entry that is no object, or whose "q" is no string, is
// skipped. An escaped lone surrogate (\uD800, a pair's half) is one "?"; the JSON library would
// otherwise refuse the whole answer for it. JSON nested over 32 deep is refused.
class SugrecReader final : public SuggestionReader {
 protected:
  bool read_answer(std::string_view answer, SuggestionList& list) const override;
};

}  // namespace vantorel
