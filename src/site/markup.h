// Escaping of GBK text for HTML and XML output. The five markup characters are below 40
// hexadecimal, where no GBK trail byte lies, so escaping byte by byte never splits a character.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::site {

// "&", "<", ">", "\"" and "'" as character references; every other byte unchanged.
std::string escape_markup(std::string_view text);

// Builds a GBK page: fixed markup is written in the source as UTF-8 and converted, texts from
// users and posts are GBK bytes and are escaped.
class HtmlBuilder {
 public:
  // Fixed markup, UTF-8 in the source, converted to GBK.
  HtmlBuilder& markup(std::string_view utf8);
  // GBK text from a user or a post, escaped.
  HtmlBuilder& text(std::string_view gbk);
  // A decimal number.
  HtmlBuilder& number(long long value);
  // Already built GBK markup (another builder's result).
  HtmlBuilder& html(std::string_view gbk_markup);

  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

}  // namespace vantorel::site
