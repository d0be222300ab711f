#include "mining/core/link_text.h"

#include <cstdint>

#include "mining/core/markup_tag.h"
#include "text/bytes.h"
#include "text/gbk_char.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

constexpr std::string_view kFullWidthBlank = "\xA1\xA1";

std::size_t char_length(std::string_view text, std::size_t i) {
  return gbk_char_size(text, i, GbkStep::lead_and_trail);
}

// Builds one link text: blanks before the first character and after the last are dropped, a
// run of ASCII blanks inside becomes one blank, full-width blanks inside stay.
class LinkText {
 public:
  void blank(std::string_view b) {
    if (out_.empty() || (b == " " && pending_.ends_with(' '))) return;
    pending_.append(b);
  }
  void text(std::string_view bytes) {
    // A character that converts to nothing (GBK has no place for the tag characters) is no
    // text: the blanks before it stay pending.
    if (bytes.empty()) return;
    out_.append(pending_);
    pending_.clear();
    out_.append(bytes);
  }
  void code_point(std::uint32_t cp) {
    if (cp == 0xA0 || (cp < 0x80 && is_ascii_blank(static_cast<unsigned char>(cp)))) {
      blank(" ");
    } else if (cp == 0x3000) {
      blank(kFullWidthBlank);
    } else if (cp > 0 && cp < 0x80) {
      const char c = static_cast<char>(cp);
      text(std::string_view(&c, 1));
    } else if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      text("?");
    } else {
      text(utf8_to_gbk(utf8_of(cp)));
    }
  }
  std::string take() { return std::move(out_); }

 private:
  static std::string utf8_of(std::uint32_t cp) {
    std::string s;
    if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    s += static_cast<char>(0x80 | (cp & 0x3F));
    return s;
  }

  std::string out_;
  std::string pending_;
};

int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the character reference at text[i] ('&') into `link`. Returns the position after it,
// or i when what follows is no reference we know (the '&' is then plain text).
std::size_t decode_reference(std::string_view text, std::size_t i, LinkText& link) {
  const std::size_t semicolon = text.find(';', i);
  if (semicolon == npos) return i;
  const std::string_view body = text.substr(i + 1, semicolon - i - 1);
  if (body.starts_with('#')) {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return i;
    std::uint32_t cp = 0;
    for (const char c : digits) {
      const int d = digit_value(c, hex ? 16 : 10);
      if (d < 0) return i;
      // Past U+10FFFF the value only needs to stay invalid, not exact.
      cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    link.code_point(cp);
    return semicolon + 1;
  }
  static constexpr struct {
    std::string_view name;
    std::uint32_t cp;
  } kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  for (const auto& named : kNamed) {
    if (body == named.name) {
      link.code_point(named.cp);
      return semicolon + 1;
    }
  }
  return i;
}

}  // namespace

std::string link_text(std::string_view raw) {
  LinkText link;
  std::size_t i = 0;
  while (i < raw.size()) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == '<') {
      const std::size_t gt = raw.find('>', i);
      if (gt == npos) break;
      i = gt + 1;
    } else if (b == '&') {
      const std::size_t next = decode_reference(raw, i, link);
      if (next == i) link.text("&");
      i = next == i ? i + 1 : next;
    } else if (is_ascii_blank(b)) {
      link.blank(" ");
      ++i;
    } else {
      const std::size_t len = char_length(raw, i);
      if (raw.substr(i, len) == kFullWidthBlank) {
        link.blank(kFullWidthBlank);
      } else if (len == 1 && is_gbk_lead(b)) {
        // A lead byte without its trail is no character; kept, it would pair with whatever
        // the text puts after it (a decoded reference, the text after an inner tag).
        link.text("?");
      } else {
        link.text(raw.substr(i, len));
      }
      i += len;
    }
  }
  return link.take();
}

}  // namespace vantorel
