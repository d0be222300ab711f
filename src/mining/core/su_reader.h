// The suggestions' script form (/su): GBK script calling back with an object literal whose
// "s" array holds the keywords.
#pragma once

#include <string_view>

#include "mining/core/suggestion_reader.h"

namespace vantorel {

// Reads window.baidu.sug({q:"…",p:false,s:["keyword",…]}); (any dotted callee; the literal
// as script_literal.h reads it): the strings of "s" in order, escapes decoded, in GBK. A
// missing "s" gives no keyword; so does an "s" that is no array. Values of "s" that are no
// strings are skipped.
class SuReader final : public SuggestionReader {
 protected:
  bool read_answer(std::string_view answer, SuggestionList& list) const override;
};

}  // namespace vantorel
