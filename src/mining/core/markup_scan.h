// Walking page markup without parsing it as HTML: the parts a person never sees (comments,
// scripts, styles), start tags found by their id, class names matched by their stable prefix.
// Every helper is linear in what it looks at, so a hostile page stays cheap.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantorel {

// The comments, scripts and styles of a text, asked about at positions that never go back:
// each region is found once, so asking about every position of a page costs one pass. Tag
// names are matched without regard to case.
class HiddenMarkup {
 public:
  explicit HiddenMarkup(std::string_view text) : text_(text) {}

  // npos when `pos` lies in no comment, script or style; otherwise the position just after
  // the one that holds it. `pos` must not be smaller than at the previous call.
  std::size_t end_of_hidden(std::size_t pos);

 private:
  std::string_view text_;
  std::size_t start_ = 0;  // the region last found: [start_, end_); start_ npos when none is left
  std::size_t end_ = 0;
};

// What opens a part a person never sees (a comment, a script, a style), and what closes it;
// both lower-case.
struct Hidden {
  std::string_view open;
  std::string_view close;
};

// The hidden part that opens at text[i] ('<'), if one does: a script or style tag must end its
// name there ("<scripts" opens nothing). Its closer is looked for from i + open.size() on;
// "</script" and "</style" close whatever follows them.
const Hidden* hidden_opener_at(std::string_view text, std::size_t i);
bool is_comment(const Hidden& kind);

// Whether `text` holds `lower` (lower-case ASCII) at `at`, letters compared without regard to
// case.
bool holds_at(std::string_view text, std::size_t at, std::string_view lower);

// A tag as the scanner meets it.
struct MarkupTag {
  std::size_t start = 0;  // its '<'
  std::size_t end = 0;    // just after its '>'
  std::string_view name;  // as written, without '/'
  bool closing = false;   // "</name"
  std::string_view text;  // the whole tag
  bool is(std::string_view lower_name) const;
};

// The tags of a text from a position on, in order, stepping over comments, scripts and styles
// whole. A quote inside a tag runs to its partner, so a '>' in an attribute ends no tag.
class TagScanner {
 public:
  TagScanner(std::string_view text, std::size_t from) : text_(text), pos_(from) {}
  // The next tag, or nothing at the text's end or at a tag that never closes.
  std::optional<MarkupTag> next();
  std::size_t position() const { return pos_; }
  // Goes on from `pos`, which must not lie before the position.
  void skip_to(std::size_t pos) { pos_ = pos; }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// The value of an attribute of a start tag (its name lower-case; compared without regard to
// ASCII case), quotes removed, or nothing.
std::optional<std::string_view> attribute_value(std::string_view tag, std::string_view name);

// Whether one of the tag's class names starts with `prefix`: the service adds a hashed suffix
// to its class names ("rs-link_2DE3Q") and changes it, so only the prefix is stable.
bool has_class_prefix(std::string_view tag, std::string_view prefix);

// Position of the '<' of the first start tag whose id attribute is `id` and that stands in no
// comment, script or style, or npos.
std::size_t find_element_with_id(std::string_view text, std::string_view id);

// The part of `text` taken by the element whose start tag is at `start`: up to the end of the
// tag that closes it (same name, nesting counted), or to the end of the text when none does.
std::string_view element_extent(std::string_view text, std::size_t start);

}  // namespace vantorel
