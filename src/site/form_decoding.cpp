/*
 * Splits a query string or form body into name and value pairs and decodes their percent escapes.
 * The text is cut at "&" and "=" before decoding, so an escaped separator stays part of its name
 * or value. Pairs keep their order and duplicates stay; the decoded bytes are not checked for any
 * encoding.
 */
#include "site/form_decoding.h"

namespace vantorel::site {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text, Plus plus) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An escape needs two hex digits: "%C4" gives 12 * 16 + 4 = 196. A cut or malformed one, as in
    // "100%" or "%zz", is copied as it stands.
    if (c == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // With the loop's own ++i this passes all three characters. A "+" decoded from "%2B" skips
        // the blank rule below and stays a plus.
        i += 2;
        continue;
      }
    }
    out.push_back(c == '+' && plus == Plus::kBlank ? ' ' : c);
  }
  return out;
}

FormFields FormFields::parse(std::string_view text, Plus plus) {
  FormFields form;
  std::size_t start = 0;
  // Empty pieces are skipped: "a=1&&b" gives a = "1" and b with an empty value. After the last
  // piece start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      const std::string_view name = piece.substr(0, eq);
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
      form.fields_.emplace_back(percent_decode(name, plus), percent_decode(value, plus));
    }
    start = end + 1;
  }
  return form;
}

// The first match wins; the pointer refers into this object and must not outlive it.
const std::string* FormFields::find(std::string_view name) const {
  for (const auto& [field, value] : fields_) {
    if (field == name) return &value;
  }
  return nullptr;
}

std::size_t FormFields::count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& field : fields_) n += field.first == name ? 1 : 0;
  return n;
}

// A missing field and an empty one both give an empty string; find tells them apart.
std::string FormFields::value(std::string_view name) const {
  const std::string* found = find(name);
  return found ? *found : std::string{};
}

// The view points into the text behind `target`, which must outlive it. Later question marks stay
// in the query.
std::string_view query_of(std::string_view target) {
  const std::size_t q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace vantorel::site
