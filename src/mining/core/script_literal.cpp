#include "mining/core/script_literal.h"

#include <cstddef>
#include <cstdint>

#include "text/gbk_char.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Deeper literals are refused, so that the reader's recursion stays shallow.
constexpr int kMaxDepth = 32;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class ScriptReader {
 public:
  ScriptReader(std::string_view text, std::string_view member,
               const std::function<void(std::string_view)>& on_string)
      : text_(text), member_(member), on_string_(on_string) {}

  bool call() {
    skip_blanks();
    if (!name()) return false;
    while (take('.')) {
      if (!name()) return false;
    }
    skip_blanks();
    if (!take('(')) return false;
    skip_blanks();
    if (!object(0, true)) return false;
    skip_blanks();
    if (!take(')')) return false;
    skip_blanks();
    if (take(';')) skip_blanks();
    return pos_ == text_.size();
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  void skip_blanks() {
    while (!at_end() && is_blank(text_[pos_])) ++pos_;
  }

  // A bare name; its text is text_[start, pos_).
  bool name() {
    if (at_end() || !is_name_start(text_[pos_])) return false;
    while (!at_end() && is_name_char(text_[pos_])) ++pos_;
    return true;
  }

  bool object(int depth, bool outer) {
    if (depth > kMaxDepth || !take('{')) return false;
    bool member_seen = false;
    while (true) {
      skip_blanks();
      if (take('}')) return true;
      std::string key;
      const char c = peek();
      if (c == '"' || c == '\'') {
        if (!string(key)) return false;
      } else {
        const std::size_t start = pos_;
        if (!name()) return false;
        key = text_.substr(start, pos_ - start);
      }
      skip_blanks();
      if (!take(':')) return false;
      skip_blanks();
      const bool wanted = outer && key == member_;
      if (wanted && member_seen) return false;
      member_seen = member_seen || wanted;
      if (!value(depth + 1, wanted)) return false;
      skip_blanks();
      if (take('}')) return true;
      if (!take(',')) return false;
    }
  }

  // An array; when `hand_out`, each string in it goes to on_string_.
  bool array(int depth, bool hand_out) {
    if (depth > kMaxDepth || !take('[')) return false;
    while (true) {
      skip_blanks();
      if (take(']')) return true;
      const char c = peek();
      if (hand_out && (c == '"' || c == '\'')) {
        if (!string(scratch_)) return false;
        on_string_(scratch_);
      } else if (!value(depth + 1, false)) {
        return false;
      }
      skip_blanks();
      if (take(']')) return true;
      if (!take(',')) return false;
    }
  }

  // Any value; `hand_out` says whether the strings of an array here are wanted.
  bool value(int depth, bool hand_out) {
    const char c = peek();
    if (c == '"' || c == '\'') return string(scratch_);
    if (c == '{') return object(depth, false);
    if (c == '[') return array(depth, hand_out);
    if (c == '-' || is_digit(c)) return number();
    const std::size_t start = pos_;
    if (!name()) return false;
    const std::string_view word = text_.substr(start, pos_ - start);
    return word == "true" || word == "false" || word == "null";
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  bool number() {
    take('-');
    if (take('0')) {
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }
  bool digits() {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  // A quoted string, decoded into `out` (GBK).
  bool string(std::string& out) {
    out.clear();
    const char quote = text_[pos_++];
    while (!at_end()) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return true;
      }
      // A line may not break inside a string.
      if (c == '\n' || c == '\r') return false;
      if (c == '\\') {
        ++pos_;
        if (!escape(out)) return false;
        continue;
      }
      // A two-byte character is copied whole: its trail byte may be a backslash.
      const std::size_t size = gbk_char_size(text_, pos_, GbkStep::lead_and_trail);
      out.append(text_.substr(pos_, size));
      pos_ += size;
    }
    return false;
  }

  // The escape after a backslash, appended to `out`.
  bool escape(std::string& out) {
    if (at_end()) return false;
    const char e = text_[pos_++];
    // The letters of the control escapes, and what they stand for.
    constexpr std::string_view letters = "bfnrtv";
    constexpr std::string_view controls = "\b\f\n\r\t\v";
    if (const std::size_t i = letters.find(e); i != std::string_view::npos) {
      out += controls[i];
      return true;
    }
    switch (e) {
      case '0':
        // "\0" followed by a digit would be an octal escape, which is not taken.
        if (is_digit(peek())) return false;
        out += '\0';
        return true;
      case 'x': {
        const int u = hex(2);
        if (u < 0) return false;
        append_code_point(static_cast<std::uint32_t>(u), out);
        return true;
      }
      case 'u':
        return unicode_escape(out);
      case '\r':
        // A line continuation stands for nothing.
        take('\n');
        return true;
      case '\n':
        return true;
      default:
        break;
    }
    if (is_digit(e)) return false;
    // Any other character stands for itself (\" \' \\ \/ among them).
    --pos_;
    const std::size_t size = gbk_char_size(text_, pos_, GbkStep::lead_and_trail);
    out.append(text_.substr(pos_, size));
    pos_ += size;
    return true;
  }

  // \uXXXX, the "\u" taken: a high surrogate joins the low one escaped right after it.
  bool unicode_escape(std::string& out) {
    const int u = hex(4);
    if (u < 0) return false;
    if (u >= 0xD800 && u <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
      const std::size_t back = pos_;
      pos_ += 2;
      const int low = hex(4);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        const std::uint32_t cp = 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) +
                                 (static_cast<std::uint32_t>(low) - 0xDC00);
        append_code_point(cp, out);
        return true;
      }
      pos_ = back;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
      return true;
    }
    append_code_point(static_cast<std::uint32_t>(u), out);
    return true;
  }

  // The value of `count` hexadecimal digits, taken; -1 when they are not there.
  int hex(int count) {
    if (text_.size() - pos_ < static_cast<std::size_t>(count)) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const int digit = hex_digit(text_[pos_ + i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    pos_ += count;
    return value;
  }

  // A Unicode character (no surrogate) in GBK; "?" when GBK lacks it.
  void append_code_point(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      return;
    }
    char utf8[4];
    std::size_t n = 0;
    if (cp < 0x800) {
      utf8[n++] = static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
      utf8[n++] = static_cast<char>(0xE0 | (cp >> 12));
      utf8[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
      utf8[n++] = static_cast<char>(0xF0 | (cp >> 18));
      utf8[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    utf8_to_gbk_into(std::string_view(utf8, n), converted_);
    out += converted_;
  }

  std::string_view text_;
  std::string_view member_;
  const std::function<void(std::string_view)>& on_string_;
  std::size_t pos_ = 0;
  std::string scratch_;
  std::string converted_;
};

}  // namespace

bool read_script_call(std::string_view script, std::string_view member,
                      const std::function<void(std::string_view gbk)>& on_string) {
  return ScriptReader(script, member, on_string).call();
}

}  // namespace vantorel
