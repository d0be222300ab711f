// Reading the search box's suggestions: the answer of a suggestion request gives keywords like
// the related searches of a page. The service answers in one of two forms, each read by a
// reader in a file of its own (sugrec_reader.h, su_reader.h); this file holds what they share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// An answer longer than this gives no keyword: suggestions are a few hundred bytes, and a
// bound keeps a hostile answer cheap to refuse.
inline constexpr std::size_t kSuggestionAnswerLimit = 1024 * 1024;
// Keywords kept from one answer at most; the rest are left out.
inline constexpr std::size_t kSuggestionLimit = 100;

enum class SuggestionForm {
  sugrec,  // UTF-8 JSON: {"q":…,"g":[{"q":"keyword",…},…]}
  su,      // GBK script: callback({q:…,s:["keyword",…]});
};

// The form's name as a setting writes it ("sugrec", "su"), and back.
std::string_view suggestion_form_name(SuggestionForm form);
std::optional<SuggestionForm> suggestion_form_named(std::string_view name);

// The keywords of one answer, as the readers offer them: each is trimmed of ASCII and
// full-width blanks; one left blank is dropped, and so is one holding a control character (a
// line break or tab inside a keyword would break the table's line-based files); after
// kSuggestionLimit keywords the rest are ignored.
class SuggestionList {
 public:
  void offer(std::string_view gbk_keyword);
  std::vector<std::string> take() { return std::move(keywords_); }
  // Keywords left out because the service shortened them ("..." or "…" at the end).
  std::size_t shortened() const { return shortened_; }

 private:
  std::vector<std::string> keywords_;
  std::size_t shortened_ = 0;
};

class SuggestionReader {
 public:
  virtual ~SuggestionReader() = default;
  // The suggestions of an answer, in order, as GBK keywords; none when the answer is longer
  // than kSuggestionAnswerLimit or is not well formed (a truncated answer included).
  std::vector<std::string> read(std::string_view answer) const { return read(answer, nullptr); }
  // The same, adding the keywords left out as shortened to `*shortened` when given.
  std::vector<std::string> read(std::string_view answer, std::size_t* shortened) const;

 protected:
  // Offers the answer's suggestions to the list; false when the answer is not well formed.
  virtual bool read_answer(std::string_view answer, SuggestionList& list) const = 0;
};

const SuggestionReader& suggestion_reader(SuggestionForm form);

}  // namespace vantorel
