/*
 * Holds the steps both suggestion forms share: read() checks the size, lets the form's
 * read_answer() offer keywords to a fresh SuggestionList, and takes the list only if the answer
 * was well formed.
 */
#include "mining/core/suggestion_reader.h"

#include <algorithm>

#include "mining/core/markup_tag.h"
#include "mining/core/page_reader.h"
#include "mining/core/su_reader.h"
#include "mining/core/sugrec_reader.h"

namespace vantorel {

std::string_view suggestion_form_name(SuggestionForm form) {
  return form == SuggestionForm::sugrec ? "sugrec" : "su";
}

std::optional<SuggestionForm> suggestion_form_named(std::string_view name) {
  for (const SuggestionForm form : {SuggestionForm::sugrec, SuggestionForm::su}) {
    if (name == suggestion_form_name(form)) return form;
  }
  return std::nullopt;
}

void SuggestionList::offer(std::string_view gbk_keyword) {
  // Checked first, so a shortened keyword that comes after the hundredth kept one is not counted
  // either.
  if (keywords_.size() >= kSuggestionLimit) return;
  const std::string_view keyword = trim_blanks(gbk_keyword);
  if (keyword.empty() || holds_control_byte(keyword)) return;
  if (is_shortened_keyword(keyword)) {
    ++shortened_;
    return;
  }
  keywords_.emplace_back(keyword);
}

std::vector<std::string> SuggestionReader::read(std::string_view answer,
                                                std::size_t* shortened) const {
  if (answer.size() > kSuggestionAnswerLimit) return {};
  SuggestionList list;
  // Keywords offered before the answer proved malformed are dropped with the list, and *shortened
  // is left as it was.
  if (!read_answer(answer, list)) return {};
  if (shortened) *shortened += list.shortened();
  return list.take();
}

const SuggestionReader& suggestion_reader(SuggestionForm form) {
  static const SugrecReader sugrec;
  static const SuReader su;
  if (form == SuggestionForm::sugrec) return sugrec;
  return su;
}

}  // namespace vantorel
