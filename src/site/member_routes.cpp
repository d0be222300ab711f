// Pages of the signed-in account: its threads and the password change. Without a signed-in
// session they send the browser to the sign-in page.
#include "site/accounts.h"
#include "site/form_markup.h"
#include "site/layout.h"
#include "site/routes.h"
#include "site/thread_list.h"
#include "site/visitor.h"

namespace vantorel::site {
namespace {

// Written as markup, with the ampersand escaped. A browser reads it back as action=profile and
// typeid=1, the pair that is_password_page looks for; a redirect would need the plain ampersand.
constexpr const char* kPasswordPage = "/memcp.php?action=profile&amp;typeid=1";

// Treats a session without an account like no session at all, so callers that get a value may read
// session->account without testing it again.
std::optional<BrowserSession> signed_in(SiteContext& context, const Request& req) {
  auto session = current_session(context.store, req);
  if (session && session->account) return session;
  return std::nullopt;
}

// Both values must match; with another action or typeid the handlers answer 404.
bool is_password_page(const Request& req) {
  return query_value(req, "action") == "profile" && query_value(req, "typeid") == "1";
}

void not_found(Response& res, const std::optional<BrowserSession>& viewer) {
  send_html(res, 404, render_message_page("未找到", "页面不存在。", viewer));
}

void my_threads(SiteContext& context, const BrowserSession& session, Response& res) {
  // Only the query runs inside store.with; the page is built from the returned rows once the call
  // is over.
  const auto threads = context.store.with([&](Database& db) {
    return latest_threads_of_account(db, session.account->id, kThreadsPerPage);
  });
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>我的帖子</h1>")
      .html(render_thread_table(threads,
                                "还没有分享过帖子。在 Vantorel 中勾选“分享到论坛”，"
                                "查询完毕后结果会发表在这里。"))
      .markup("</div>");
  send_html(res, 200, render_page(HtmlBuilder().markup("我的帖子").str(), h.str(), session));
}

// No field is given a value, so after a refused change all three passwords are typed again.
void password_form(Response& res, int status, const BrowserSession& session,
                   std::string_view problem) {
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>修改密码</h1>");
  add_problem(h, problem);
  open_form(h, kPasswordPage, session);
  add_field(h, {"原密码", "password", "oldpassword", "current-password"});
  add_field(h, {"新密码", "password", "newpassword", "new-password", "至少 6 个字符"});
  add_field(h, {"确认新密码", "password", "newpassword2", "new-password"});
  close_form(h, "修改密码");
  h.markup("</div>");
  send_html(res, status, render_page(HtmlBuilder().markup("修改密码").str(), h.str(), session));
}

}  // namespace

void add_member_routes(Router& router, SiteContext& context) {
  router.get("/my.php", [&context](const Request& req, Response& res) {
    const auto session = signed_in(context, req);
    // Comes before the check of the query, so a visitor is sent to sign in even when the item is
    // unknown; the 404 is for signed-in accounts.
    if (!session) {
      redirect(res, "/logging.php");
      return;
    }
    if (query_value(req, "item") != "threads") {
      not_found(res, session);
      return;
    }
    my_threads(context, *session, res);
  });

  router.get("/memcp.php", [&context](const Request& req, Response& res) {
    const auto session = signed_in(context, req);
    if (!session) {
      redirect(res, "/logging.php");
      return;
    }
    if (!is_password_page(req)) {
      not_found(res, session);
      return;
    }
    password_form(res, 200, *session, {});
  });

  router.post(
      "/memcp.php",
      [&context](const Request& req, Response& res) {
        const FormFields form = FormFields::parse(req.body, Plus::kBlank);
        const auto session = signed_in(context, req);
        // Unlike the GET handler, this answers 403 instead of redirecting when nobody is signed
        // in. The page then gets an empty session and shows the visitor's navigation; with a mere
        // token mismatch it still shows the account's.
        if (!session || !form_token_ok(*session, form)) {
          send_html(
              res, 403,
              render_message_page("表单已过期", "表单已过期或未登录，请重新登录后再试。", session));
          return;
        }
        // The address is checked again here, because the form posts to the same path with the
        // query attached, and a POST with a different query must not change the password.
        if (!is_password_page(req)) {
          not_found(res, session);
          return;
        }
        // The account id comes from the session and not from the form, so a posted field cannot
        // choose whose password is changed.
        const AccountChange change =
            change_password(context.store, session->account->id, form.value("oldpassword"),
                            form.value("newpassword"), form.value("newpassword2"), session->digest);
        // A refused change shows the form again with the reason and status 422; the session stays
        // usable for the next try, since the same one is handed to the form.
        if (!change.done) {
          password_form(res, 422, *session, change.problem);
          return;
        }
        send_html(res, 200,
                  render_message_page("密码已修改", "密码已修改，请在 Vantorel 中使用新密码登录。",
                                      session));
      },
      Work::kHashing);
}

}  // namespace vantorel::site
