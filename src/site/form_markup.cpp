/*
 * Writes one form in pieces into a shared HtmlBuilder: open_form leaves the form element open,
 * add_field puts inputs into it and close_form adds the button and the closing tags, so the calls
 * have to come in that order. The session's token and the field values go through text(),
 * everything else through markup() as it stands.
 */
#include "site/form_markup.h"

#include "site/visitor.h"

namespace vantorel::site {

void open_form(HtmlBuilder& h, std::string_view action, const BrowserSession& session) {
  h.markup("<form class=\"panel\" method=\"post\" accept-charset=\"GBK\" action=\"")
      .markup(action)
      .markup("\"><input type=\"hidden\" name=\"")
      .markup(kFormTokenField)
      .markup("\" value=\"")
      .text(session.csrf_token)
      .markup("\">");
}

void add_field(HtmlBuilder& h, const FieldSpec& f) {
  h.markup("<label for=\"")
      .markup(f.name)
      .markup("\">")
      .markup(f.label)
      .markup("</label><input type=\"")
      .markup(f.type)
      .markup("\" id=\"")
      .markup(f.name)
      .markup("\" name=\"")
      .markup(f.name)
      .markup("\" autocomplete=\"")
      .markup(f.autocomplete)
      .markup("\" required value=\"")
      .text(f.value)
      .markup("\">");
  // Without a hint no span is written, not even an empty one.
  if (!f.hint.empty()) h.markup("<span class=\"hint\">").markup(f.hint).markup("</span>");
}

void close_form(HtmlBuilder& h, std::string_view button_utf8) {
  h.markup("<div><button type=\"submit\">").markup(button_utf8).markup("</button></div></form>");
}

void add_problem(HtmlBuilder& h, std::string_view problem_utf8) {
  if (!problem_utf8.empty())
    h.markup("<div class=\"problem\">").markup(problem_utf8).markup("</div>");
}

}  // namespace vantorel::site
