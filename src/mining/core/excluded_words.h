// Words the user does not want in the table: a keyword holding any of them is not added. ASCII
// letters match in either case; the text is compared character by character in GBK, so a word
// never matches across two characters (the trail byte of one and the lead of the next).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The words of a list the user typed (GBK): split at ASCII commas and full-width ones ("，"),
// blanks at either end of each word trimmed, empty words and repeats (in ASCII case) dropped,
// in the order given.
std::vector<std::string> split_words(std::string_view gbk);
// The words joined by ",", as split_words reads them back.
std::string join_words(const std::vector<std::string>& words);

class ExcludedWords {
 public:
  ExcludedWords() = default;
  explicit ExcludedWords(const std::vector<std::string>& words);

  bool empty() const { return folded_.empty(); }
  // The keyword (GBK) holds one of the words, ASCII case folded.
  bool excludes(std::string_view keyword) const;

 private:
  std::vector<std::string> folded_;
};

}  // namespace vantorel
