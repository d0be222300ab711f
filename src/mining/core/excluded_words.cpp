/*
 * Turns the user's typed list into separate words and tests keywords against them. Both halves
 * step through GBK by whole characters and compare ASCII-folded copies, so splitting, dropping
 * repeats and matching agree on case. Nothing here changes after an ExcludedWords is built.
 */
#include "mining/core/excluded_words.h"

#include <algorithm>

#include "mining/core/markup_tag.h"
#include "text/case_fold.h"
#include "text/gbk_char.h"

namespace vantorel {
namespace {

constexpr std::string_view kFullWidthComma = "\xA3\xAC";  // "，" in GBK

}  // namespace

std::vector<std::string> split_words(std::string_view gbk) {
  std::vector<std::string> words;
  std::vector<std::string> folded;
  // The first spelling is kept and later ones are dropped by their folded key: "Foo, foo" gives
  // just "Foo".
  auto take = [&](std::string_view piece) {
    const std::string_view word = trim_blanks(piece);
    if (word.empty()) return;
    std::string key = fold_case(word, FoldWidth::ascii);
    if (std::find(folded.begin(), folded.end(), key) != folded.end()) return;
    folded.push_back(std::move(key));
    words.emplace_back(word);
  };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < gbk.size()) {
    const std::size_t size = gbk_char_size(gbk, i, GbkStep::lead_takes_next);
    const std::string_view ch = gbk.substr(i, size);
    // Whole characters are compared, so a trail byte A3 followed by a lead byte AC is not taken
    // for a full-width comma.
    if (ch == "," || ch == kFullWidthComma) {
      take(gbk.substr(start, i - start));
      start = i + size;
    }
    i += size;
  }
  // The last word has no comma after it; after a trailing comma this piece is empty and take drops
  // it.
  take(gbk.substr(start));
  return words;
}

std::string join_words(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined.push_back(',');
    joined.append(word);
  }
  return joined;
}

ExcludedWords::ExcludedWords(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    // An empty word must stay out: starts_with would accept it everywhere and exclude every
    // non-empty keyword.
    if (!word.empty()) folded_.push_back(fold_case(word, FoldWidth::ascii));
  }
}

bool ExcludedWords::excludes(std::string_view keyword) const {
  if (folded_.empty()) return false;
  const std::string text = fold_case(keyword, FoldWidth::ascii);
  const std::string_view view = text;
  // Each word is tried at every character's first byte, never inside a character.
  for (std::size_t i = 0; i < view.size(); i += gbk_char_size(view, i, GbkStep::lead_takes_next)) {
    const std::string_view rest = view.substr(i);
    for (const std::string& word : folded_) {
      if (rest.starts_with(word)) return true;
    }
  }
  return false;
}

}  // namespace vantorel
