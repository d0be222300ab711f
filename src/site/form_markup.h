// Markup of the browser forms: every form posts GBK and carries the session's form token.
#pragma once

#include <string_view>

#include "site/browser_sessions.h"
#include "site/markup.h"

namespace vantorel::site {

struct FieldSpec {
  std::string_view label;  // UTF-8
  std::string_view type;   // "text", "password", "email"
  std::string_view name;
  std::string_view autocomplete;
  std::string_view hint = {};   // UTF-8, may be empty
  std::string_view value = {};  // GBK, escaped on output
};

void open_form(HtmlBuilder& h, std::string_view action, const BrowserSession& session);
void add_field(HtmlBuilder& h, const FieldSpec& field);
void close_form(HtmlBuilder& h, std::string_view button_utf8);
// The reason a form was refused, when there is one (UTF-8).
void add_problem(HtmlBuilder& h, std::string_view problem_utf8);

}  // namespace vantorel::site
