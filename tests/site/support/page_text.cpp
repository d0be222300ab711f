/*
 * Helpers for comparing pages with the text behind them: between() cuts out the part between two
 * markers, unescape_markup() undoes the escaping, and g() makes GBK from UTF-8 literals.
 */
#include "site/support/page_text.h"

#include <array>
#include <utility>

#include "text/gbk_codec.h"

namespace vantorel::site_test {

std::string unescape_markup(std::string_view text) {
  static const std::array<std::pair<std::string_view, char>, 5> kReferences = {{
      {"&amp;", '&'},
      {"&lt;", '<'},
      {"&gt;", '>'},
      {"&quot;", '"'},
      {"&#39;", '\''},
  }};
  std::string out;
  // One pass from left to right, never rescanning the output, so "&amp;lt;" becomes "&lt;" and not
  // "<".
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [reference, c] : kReferences) {
      if (text.substr(i, reference.size()) == reference) {
        out += c;
        i += reference.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::optional<std::string> between(std::string_view page, std::string_view open,
                                   std::string_view close) {
  const std::size_t start = page.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  // The search starts after the opening marker, so the first closing marker behind it ends the
  // text.
  const std::size_t end = page.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(page.substr(from, end - from));
}

std::string g(std::string_view utf8) { return gbk(utf8); }

}  // namespace vantorel::site_test
