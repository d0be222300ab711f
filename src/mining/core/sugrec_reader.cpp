#include "mining/core/sugrec_reader.h"

#include <nlohmann/json.hpp>

#include <string>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using nlohmann::json;

// Deeper JSON is refused (the answer nests three deep): the library would otherwise build a
// value for each of a hostile answer's million brackets.
constexpr int kMaxDepth = 32;

// The value of the four hexadecimal digits at text[at], or -1.
int hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The JSON text with every escaped surrogate that is not half of a pair written "?", the mark
// of a character GBK lacks. In JSON a backslash stands only inside strings and always starts
// an escape, so stepping escape by escape from the start never mistakes "\\u" for "\u".
std::string without_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    const int u = text[i + 1] == 'u' ? hex4(text, i + 2) : -1;
    if (is_high_surrogate(u) && text.substr(i + 6, 2) == "\\u" &&
        is_low_surrogate(hex4(text, i + 8))) {
      out += text.substr(i, 12);
      i += 12;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      out += '?';
      i += 6;
    } else {
      out += text.substr(i, 2);
      i += 2;
    }
  }
  return out;
}

}  // namespace

bool SugrecReader::read_answer(std::string_view answer, SuggestionList& list) const {
  // The non-throwing parse: anything that is not well-formed JSON is discarded. Once too deep,
  // the callback keeps nothing more.
  bool too_deep = false;
  const auto shallow = [&too_deep](int depth, json::parse_event_t, json&) {
    too_deep = too_deep || depth > kMaxDepth;
    return !too_deep;
  };
  const json root = json::parse(without_lone_surrogates(answer), shallow, false);
  if (too_deep || root.is_discarded() || !root.is_object()) return false;
  const auto g = root.find("g");
  if (g == root.end() || !g->is_array()) return true;
  for (const json& entry : *g) {
    if (!entry.is_object()) continue;
    const auto q = entry.find("q");
    if (q == entry.end() || !q->is_string()) continue;
    // The library hands out well-formed UTF-8 only.
    list.offer(utf8_to_gbk(q->get_ref<const std::string&>()));
  }
  return true;
}

}  // namespace vantorel
