#include "mining/core/seed_list.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "mining/core/seen_set.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";          // U+00A0

bool is_ascii_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without ASCII and full-width blanks at either end.
std::string_view trim(std::string_view s) {
  for (bool cut = true; cut && !s.empty();) {
    cut = false;
    if (is_ascii_blank(s.front())) {
      s.remove_prefix(1);
      cut = true;
    } else if (s.starts_with(kIdeographicSpace)) {
      s.remove_prefix(kIdeographicSpace.size());
      cut = true;
    }
    if (s.empty()) break;
    if (is_ascii_blank(s.back())) {
      s.remove_suffix(1);
      cut = true;
    } else if (s.ends_with(kIdeographicSpace)) {
      s.remove_suffix(kIdeographicSpace.size());
      cut = true;
    }
  }
  return s;
}

// The length of the UTF-8 character that starts with `lead` (1 for a byte that starts none).
std::size_t char_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string seed_file_stem(std::size_t line, std::string_view seed) {
  char number[24];
  std::snprintf(number, sizeof number, "%04zu-", line);
  std::string stem = number;
  for (std::size_t i = 0; i < seed.size();) {
    const auto lead = static_cast<unsigned char>(seed[i]);
    std::size_t n = std::min(char_length(lead), seed.size() - i);
    const std::string_view ch = seed.substr(i, n);
    // U+0080 to U+009F are the second set of control characters.
    const bool control = lead < 0x20 || lead == 0x7F ||
                         (lead == 0xC2 && n == 2 && static_cast<unsigned char>(ch[1]) < 0xA0);
    const bool blank = is_ascii_blank(ch[0]) || ch == kIdeographicSpace || ch == kNoBreakSpace;
    const std::string_view out = control || blank || ch == "/" ? std::string_view("_") : ch;
    if (stem.size() + out.size() > kMaxSeedStem) break;
    stem += out;
    i += n;
  }
  return stem;
}

SeedList read_seed_list(std::string_view text) {
  SeedList list;
  std::unordered_set<std::string> seen;  // folded GBK keys
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view raw = text.substr(at, end - at);
    at = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    if (!is_valid_utf8(raw)) {
      throw SeedListError("line " + std::to_string(line) + " is not valid UTF-8");
    }
    const std::string_view seed = trim(raw);
    if (seed.empty() || seed.front() == '#') continue;
    if (!seen.insert(fold_keyword(utf8_to_gbk(seed))).second) {
      ++list.folded;
      continue;
    }
    list.seeds.push_back(SeedEntry{line, std::string(seed), seed_file_stem(line, seed)});
  }
  return list;
}

}  // namespace vantorel
