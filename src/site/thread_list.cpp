/*
 * Turns already loaded threads into an HTML table, one row per thread in the order given, and
 * parses decimal ids of the kind the table's links carry.
 */
#include "site/thread_list.h"

#include "site/markup.h"
#include "site/time_text.h"

namespace vantorel::site {

std::string render_thread_table(const std::vector<Thread>& threads, std::string_view empty_utf8) {
  HtmlBuilder h;
  if (threads.empty()) {
    h.markup("<p class=\"empty\">").markup(empty_utf8).markup("</p>");
    return h.str();
  }
  h.markup("<table class=\"threads\"><tr><th>主题</th><th>作者</th><th>时间</th></tr>");
  for (const Thread& t : threads) {
    h.markup("<tr><td class=\"subject\"><a href=\"/thread.php?tid=")
        .number(t.id)
        .markup("\">")
        .text(t.subject)
        .markup("</a></td><td class=\"author\"><a href=\"/space.php?uid=")
        .number(t.account_id)
        .markup("\">")
        .text(t.author)
        .markup("</a></td><td class=\"time\">")
        .text(date_time_text(t.created_at))
        .markup("</td></tr>");
  }
  h.markup("</table>");
  return h.str();
}

std::optional<std::int64_t> parse_id(std::string_view text) {
  // Eighteen digits at most keep the value below 10^18, so the multiplication below cannot
  // overflow 64 bits. Refusing a leading zero rules out "0" and leaves each id a single spelling:
  // "12" passes, "012" does not.
  if (text.empty() || text.size() > 18 || text.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace vantorel::site
