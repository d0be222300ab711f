/*
 * Feeds the script's "s" strings to the list as they are parsed; on false, read() discards them.
 */
#include "mining/core/su_reader.h"

#include "mining/core/script_literal.h"

namespace vantorel {

bool SuReader::read_answer(std::string_view answer, SuggestionList& list) const {
  return read_script_call(answer, "s", [&list](std::string_view keyword) { list.offer(keyword); });
}

}  // namespace vantorel
