/*
 * Walks raw page bytes to find tags, attributes and hidden regions, and hands back positions and
 * views into the caller's text, which must outlive them. HiddenMarkup and TagScanner both rely on
 * hidden_end to tell where a comment, script or style stops. find_element_with_id starts from raw
 * hits of the id and asks HiddenMarkup to rule out hidden ones, while element_extent counts the
 * nested tags a TagScanner meets. attribute_value works on the text of a single tag, such as the
 * scanner returns.
 */
#include "mining/core/markup_scan.h"

#include <algorithm>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mining/core/markup_tag.h"
#include "text/bytes.h"

namespace vantorel {
namespace {

bool is_name_char(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-'; }

// Only `text` is lowered, so `lower` must already be lower-case: a capital in it could never
// match.
bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool blank_at(std::string_view text, std::size_t i) {
  return i < text.size() && is_ascii_blank(static_cast<unsigned char>(text[i]));
}

// A kind is recognised by the address of its constant, not by its bytes, so a copied Hidden would
// not count as a comment. The script and style closers leave out the '>' so that "</script >"
// closes too.
constexpr Hidden kComment{"<!--", "-->"};
constexpr Hidden kScript{"<script", "</script"};
constexpr Hidden kStyle{"<style", "</style"};

// `i` may be at most text.size(), since substr throws beyond that. A name cut off by the text's
// end still opens: "<style" as the last six bytes is a style.
const Hidden* opener_at(std::string_view text, std::size_t i) {
  if (text.substr(i, 4) == kComment.open) return &kComment;
  for (const Hidden* kind : {&kScript, &kStyle}) {
    if (!holds_at(text, i, kind->open)) continue;
    const std::size_t after = i + kind->open.size();
    if (after >= text.size() || blank_at(text, after) || text[after] == '>' || text[after] == '/')
      return kind;
  }
  return nullptr;
}

// The next opener of a hidden part at or after `from`, in one pass: a '<' followed by '!', 's'
// or 'S' is a candidate, and only candidates are looked at closely.
std::size_t find_opener(std::string_view text, std::size_t from, const Hidden*& kind) {
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i bang = _mm_set1_epi8('!');
  const __m128i s = _mm_set1_epi8('s');
  const __m128i to_lower = _mm_set1_epi8(0x20);
  // Each round also loads the 16 bytes one further on, so it reads up to text[at + 16], and the
  // strict bound keeps that byte inside the text. With 17 bytes one round runs, with 16 none does;
  // the plain loop below takes what is left.
  for (; at + 16 < text.size(); at += 16) {
    const char* p = text.data() + at;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    // Setting bit 0x20 turns 'S' into 's' and makes 's' of no other byte, so one comparison serves
    // both cases; '!' is compared with the byte unchanged.
    const __m128i second =
        _mm_or_si128(_mm_cmpeq_epi8(next, bang), _mm_cmpeq_epi8(_mm_or_si128(next, to_lower), s));
    auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, lt), second)));
    // Bit k stands for position at + k. The lowest set bit is tried first and then cleared, so
    // candidates are tested from left to right and the first real opener wins.
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t i = at + static_cast<std::size_t>(__builtin_ctz(mask));
      if ((kind = opener_at(text, i)) != nullptr) return i;
    }
  }
#endif
  for (; at < text.size(); ++at) {
    if (text[at] == '<' && (kind = opener_at(text, at)) != nullptr) return at;
  }
  return npos;
}

// Where the hidden part opened at `start` ends: after its closer, or at the text's end.
std::size_t hidden_end(std::string_view text, const Hidden& kind, std::size_t start) {
  // For "<script>a</script>" opened at 0, the loop finds "</" at 9 and returns 17, the position of
  // the '>'. A "</" that starts another name, such as "</b", is stepped over.
  const std::size_t from = start + kind.open.size();
  if (&kind == &kComment) {
    const std::size_t close = find_bytes(text, kind.close, from);
    return close == npos ? text.size() : close + kind.close.size();
  }
  for (std::size_t close = find_bytes(text, "</", from); close != npos;
       close = find_bytes(text, "</", close + 1)) {
    if (holds_at(text, close, kind.close)) return close + kind.close.size();
  }
  return text.size();
}

// Whether the bytes before `hit` and after its `size` bytes make it the value of an id
// attribute: id="hit", id='hit' or id=hit, the name after a blank.
bool is_id_value(std::string_view text, std::size_t hit, std::size_t size) {
  if (hit < 4) return false;
  // `eq` moves back over an opening quote to the '='. In ` id="x"` the hit is at 5, eq goes from 4
  // to 3, and the blank, 'i' and 'd' are read at 0, 1 and 2. Asking for the blank keeps out names
  // that merely end in id, such as data-id.
  std::size_t eq = hit - 1;
  const std::size_t after = hit + size;
  const char quote = text[eq];
  if (quote == '"' || quote == '\'') {
    if (after >= text.size() || text[after] != quote) return false;
    --eq;
  } else if (after < text.size() && !blank_at(text, after) && text[after] != '>' &&
             text[after] != '/') {
    return false;
  }
  if (text[eq] != '=' || eq < 3) return false;
  return ascii_lower(text[eq - 2]) == 'i' && ascii_lower(text[eq - 1]) == 'd' &&
         blank_at(text, eq - 3);
}

}  // namespace

// The first test comes before the subtraction, which would wrap for an `at` beyond the end, and
// before substr, which would throw.
bool holds_at(std::string_view text, std::size_t at, std::string_view lower) {
  return at <= text.size() && text.size() - at >= lower.size() &&
         equals_lower(text.substr(at, lower.size()), lower);
}

const Hidden* hidden_opener_at(std::string_view text, std::size_t i) { return opener_at(text, i); }

bool is_comment(const Hidden& kind) { return &kind == &kComment; }

// The initial region [0, 0) is empty, so the first call searches. In "a<!--b-->c" the region found
// is [1, 9): position 0 gives npos, 5 gives 9, and 9 makes the search go on from 9. Searching from
// end_ also means a "<!--" inside a script opens nothing.
std::size_t HiddenMarkup::end_of_hidden(std::size_t pos) {
  while (true) {
    if (start_ == npos || pos < start_) return npos;
    if (pos < end_) return end_;
    const Hidden* kind = nullptr;
    start_ = find_opener(text_, end_, kind);
    if (start_ != npos) end_ = hidden_end(text_, *kind, start_);
  }
}

bool MarkupTag::is(std::string_view lower_name) const { return equals_lower(name, lower_name); }

std::optional<MarkupTag> TagScanner::next() {
  const std::size_t size = text_.size();
  while (pos_ < size) {
    const void* found = std::memchr(text_.data() + pos_, '<', size - pos_);
    if (found == nullptr) break;
    const std::size_t lt = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
    // This must precede the name test: "<!--" has no letter after its '<', so it would pass as
    // plain text and the tags inside the comment would be returned.
    if (text_.substr(lt, 4) == kComment.open) {
      pos_ = hidden_end(text_, kComment, lt);
      continue;
    }
    std::size_t i = lt + 1;
    const bool closing = i < size && text_[i] == '/';
    if (closing) ++i;
    const std::size_t name_start = i;
    if (i >= size || !is_ascii_letter(text_[i])) {
      pos_ = lt + 1;  // no tag: a '<' in text, "<!DOCTYPE", "<?xml"
      continue;
    }
    while (i < size && is_name_char(text_[i])) ++i;
    const std::string_view name = text_.substr(name_start, i - name_start);
    // The end of the tag; a quoted value after '=' runs to its partner.
    while (i < size && text_[i] != '>') {
      // A quote counts only after '=' and optional blanks; elsewhere it is an ordinary byte. In
      // `<a t="x>y">` the jump to the partner passes the first '>', and the tag ends at the
      // second.
      if (text_[i] == '=') {
        std::size_t v = i + 1;
        while (blank_at(text_, v)) ++v;
        if (v < size && (text_[v] == '"' || text_[v] == '\'')) {
          const std::size_t partner = text_.find(text_[v], v + 1);
          if (partner == npos) break;
          i = partner + 1;
          continue;
        }
      }
      ++i;
    }
    // A tag cut off by the text's end and a quote without a partner both arrive here with no '>'
    // at i, and the whole scan ends instead of trying the next '<'.
    if (i >= size || text_[i] != '>') break;
    MarkupTag tag{lt, i + 1, name, closing, text_.substr(lt, i + 1 - lt)};
    pos_ = tag.end;
    if (!closing && (tag.is("script") || tag.is("style"))) {
      // Up to its closing tag, which the scanner then meets.
      const Hidden& kind = tag.is("script") ? kScript : kStyle;
      const std::size_t end = hidden_end(text_, kind, lt);
      // Stepping back over the closer lets the next call return "</script>" as a tag, which
      // element_extent needs to see a script end. A closer that touches the text's end has no '>'
      // and could be no tag, so nothing is lost by going to the end.
      pos_ = end == size ? size : end - kind.close.size();
    }
    return tag;
  }
  pos_ = size;
  return std::nullopt;
}

// An attribute without '=' gives an empty value, which is not the same as nothing. When a name is
// repeated, the first one counts.
std::optional<std::string_view> attribute_value(std::string_view tag, std::string_view name) {
  std::size_t i = 1;
  while (i < tag.size() && is_name_char(tag[i])) ++i;  // the tag's own name
  while (i < tag.size()) {
    while (i < tag.size() && (blank_at(tag, i) || tag[i] == '/')) ++i;
    if (i >= tag.size() || tag[i] == '>') break;
    const std::size_t name_start = i;
    while (i < tag.size() && !blank_at(tag, i) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
      ++i;
    const std::string_view attr = tag.substr(name_start, i - name_start);
    while (blank_at(tag, i)) ++i;
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (blank_at(tag, i)) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const std::size_t partner = tag.find(tag[i], i + 1);
        const std::size_t end = partner == npos ? tag.size() : partner;
        value = tag.substr(i + 1, end - i - 1);
        // Without a partner this puts i one past the tag's size, so the loops must test i before
        // they read.
        i = end + 1;
      } else {
        const std::size_t start = i;
        while (i < tag.size() && !blank_at(tag, i) && tag[i] != '>') ++i;
        value = tag.substr(start, i - start);
      }
    }
    if (equals_lower(attr, name)) return value;
  }
  return std::nullopt;
}

// The prefix is compared with case and only at the start of a class name: "rs-link" matches in "a
// rs-link_2DE3Q" but not in "xrs-link".
bool has_class_prefix(std::string_view tag, std::string_view prefix) {
  const std::optional<std::string_view> classes = attribute_value(tag, "class");
  if (!classes) return false;
  std::size_t i = 0;
  while (i < classes->size()) {
    while (blank_at(*classes, i)) ++i;
    const std::size_t start = i;
    while (i < classes->size() && !blank_at(*classes, i)) ++i;
    if (i > start && classes->substr(start, i - start).starts_with(prefix)) return true;
  }
  return false;
}

std::size_t find_element_with_id(std::string_view text, std::string_view id) {
  // Hits are visited from left to right, so the tags asked about never go back, as HiddenMarkup
  // requires.
  HiddenMarkup hidden(text);
  // The tag of the last hit looked at: a later hit with neither '<' nor '>' between the two
  // stands in the same tag, so no byte is scanned back over twice.
  std::size_t last_hit = 0;
  std::size_t last_tag = npos;
  for (std::size_t hit = find_bytes(text, id); hit != npos; hit = find_bytes(text, id, hit + 1)) {
    if (!is_id_value(text, hit, id.size())) continue;
    // Back to this hit's '<', or to a '>' (no tag), or to the last hit (the same tag as it).
    std::size_t tag = last_tag;
    for (std::size_t i = hit; i > last_hit;) {
      const char c = text[--i];
      if (c == '>' || c == '<') {
        tag = c == '<' ? i : npos;
        break;
      }
    }
    last_hit = hit;
    last_tag = tag;
    // A letter right after '<' rules out closing tags and declarations.
    if (tag == npos || tag + 1 >= text.size() || !is_ascii_letter(text[tag + 1])) continue;
    if (hidden.end_of_hidden(tag) == npos) return tag;
  }
  return npos;
}

// In "<div><div></div></div>" the depth goes 1, 2, 1, 0 and the extent ends after the last tag. A
// nested tag written with "/>" adds no depth.
std::string_view element_extent(std::string_view text, std::size_t start) {
  TagScanner tags(text, start);
  const std::optional<MarkupTag> open = tags.next();
  if (!open || open->start != start || open->closing) return text.substr(start);
  std::string name(open->name);
  std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
  int depth = 1;
  while (const std::optional<MarkupTag> tag = tags.next()) {
    if (!tag->is(name)) continue;
    if (tag->closing) {
      if (--depth == 0) return text.substr(start, tag->end - start);
    } else if (!tag->text.ends_with("/>")) {
      ++depth;
    }
  }
  return text.substr(start);
}

}  // namespace vantorel
