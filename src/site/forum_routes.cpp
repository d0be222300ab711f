// Public pages: the latest shared threads, one thread, one account.
#include "site/account_store.h"
#include "site/layout.h"
#include "site/markup.h"
#include "site/posting.h"
#include "site/routes.h"
#include "site/thread_list.h"
#include "site/time_text.h"
#include "site/visitor.h"

namespace vantorel::site {
namespace {

// Even a 404 is a full page, rendered for the same viewer as the page that was asked for.
void not_found(Response& res, const std::optional<BrowserSession>& viewer, std::string_view what) {
  send_html(res, 404, render_message_page("未找到", what, viewer));
}

void home(SiteContext& context, const Request& req, Response& res) {
  const auto viewer = current_session(context.store, req);
  // The rows are fetched inside with() and returned by value of the lambda; rendering starts only
  // after the store has been left.
  const auto threads = context.store.with(
      [](Database& db) { return latest_threads_in_forum(db, kShareForumId, kThreadsPerPage); });
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>关键词分享</h1>")
      .html(render_thread_table(threads, "还没有人分享关键词。"))
      .markup("</div>");
  send_html(res, 200, render_page(HtmlBuilder().markup("首页").str(), h.str(), viewer));
}

void thread_page(SiteContext& context, const Request& req, Response& res) {
  const auto viewer = current_session(context.store, req);
  const auto id = parse_id(query_value(req, "tid"));
  // When parse_id yields nothing the store is not entered at all, and the empty result ends in the
  // same 404 as an id that no thread has.
  const auto thread =
      id ? context.store.with([&](Database& db) { return find_thread(db, *id); }) : std::nullopt;
  if (!thread) {
    not_found(res, viewer, "帖子不存在。");
    return;
  }
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>")
      .text(thread->subject)
      .markup("</h1><div class=\"meta\">作者 <a href=\"/space.php?uid=")
      .number(thread->account_id)
      .markup("\">")
      .text(thread->author)
      .markup("</a> · ")
      .text(date_time_text(thread->created_at))
      .markup("</div><pre class=\"message\">")
      .text(thread->message)
      .markup("</pre></div>");
  // The page title needs a builder of its own, and the subject passes through text() there as
  // well, just as in the heading.
  send_html(res, 200, render_page(HtmlBuilder().text(thread->subject).str(), h.str(), viewer));
}

void account_page(SiteContext& context, const Request& req, Response& res) {
  const auto viewer = current_session(context.store, req);
  const auto id = parse_id(query_value(req, "uid"));
  // Declared outside the lambda so that the results remain when with() returns; an empty account
  // stands both for an unusable uid and for an unknown one.
  std::optional<Account> account;
  std::vector<Thread> threads;
  std::int64_t thread_count = 0;
  if (id) {
    context.store.with([&](Database& db) {
      account = find_account_by_id(db, *id);
      // This leaves only the lambda; the empty account then leads to the 404 below, and the two
      // thread queries are spared.
      if (!account) return;
      threads = latest_threads_of_account(db, account->id, kThreadsPerPage);
      // The list is asked for with kThreadsPerPage as its limit, so the total on the page comes
      // from a count of its own rather than from threads.size().
      thread_count = count_threads_of_account(db, account->id);
    });
  }
  if (!account) {
    not_found(res, viewer, "用户不存在。");
    return;
  }
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>")
      .text(account->name)
      .markup("</h1><div class=\"meta\">注册会员 · 注册于 ")
      .text(date_text(account->registered_at))
      .markup(" · 积分 ")
      .number(account->points)
      .markup(" · 帖子 ")
      .number(thread_count)
      .markup("</div>")
      .html(render_thread_table(threads, "还没有分享过帖子。"))
      .markup("</div>");
  send_html(res, 200, render_page(HtmlBuilder().text(account->name).str(), h.str(), viewer));
}

}  // namespace

// The handlers hold context by reference, so it must live as long as the router is used. They are
// registered without a Work argument and therefore run on the connection thread. The server
// matches the path without its query: "/thread.php?tid=7" reaches thread_page, which reads tid
// itself.
void add_forum_routes(Router& router, SiteContext& context) {
  router.get("/", [&context](const Request& req, Response& res) { home(context, req, res); });
  router.get("/thread.php",
             [&context](const Request& req, Response& res) { thread_page(context, req, res); });
  router.get("/space.php",
             [&context](const Request& req, Response& res) { account_page(context, req, res); });
}

}  // namespace vantorel::site
