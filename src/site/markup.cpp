/*
 * Builds GBK output by appending to a single string. The method chosen decides how a piece is
 * treated: converted, escaped, or taken as it is. Each returns the builder, so calls chain.
 */
#include "site/markup.h"

#include "text/gbk_codec.h"

namespace vantorel::site {

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // The output is not scanned again, so "&lt;" in the input becomes "&amp;lt;" and is
      // displayed as it was typed.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

HtmlBuilder& HtmlBuilder::markup(std::string_view utf8) {
  out_ += gbk(utf8);
  return *this;
}

HtmlBuilder& HtmlBuilder::text(std::string_view gbk_text) {
  out_ += escape_markup(gbk_text);
  return *this;
}

HtmlBuilder& HtmlBuilder::number(long long value) {
  out_ += std::to_string(value);
  return *this;
}

HtmlBuilder& HtmlBuilder::html(std::string_view gbk_markup) {
  out_.append(gbk_markup);
  return *this;
}

}  // namespace vantorel::site
