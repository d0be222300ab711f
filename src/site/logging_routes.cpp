// Signing in and out in the browser.
#include "site/form_markup.h"
#include "site/layout.h"
#include "site/routes.h"
#include "site/signin_check.h"
#include "site/visitor.h"

namespace vantorel::site {
namespace {

// Draws the form for a first visit and again after a failed attempt. The name is handed back to
// its field so that it need not be retyped; the password is not.
void show_form(Response& res, int status, const BrowserSession& session, std::string_view problem,
               std::string_view name) {
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>登录</h1>");
  add_problem(h, problem);
  open_form(h, "/logging.php", session);
  add_field(h, {"用户名", "text", "username", "username", {}, name});
  add_field(h, {"密码", "password", "password", "current-password"});
  close_form(h, "登录");
  h.markup("<p>还没有帐号？<a href=\"/register.php\">注册帐号</a></p></div>");
  send_html(res, status, render_page(HtmlBuilder().markup("登录").str(), h.str(), session));
}

// The session may be empty here, since a request without one is refused through this same page.
void expired(Response& res, const std::optional<BrowserSession>& session) {
  send_html(res, 403,
            render_message_page("表单已过期", "表单已过期，请返回刷新页面后重试。", session));
}

}  // namespace

void add_logging_routes(Router& router, SiteContext& context) {
  router.get("/logging.php", [&context](const Request& req, Response& res) {
    show_form(res, 200, session_for_form(context.store, req, res), {}, {});
  });

  router.post(
      "/logging.php",
      [&context](const Request& req, Response& res) {
        const FormFields form = FormFields::parse(req.body, Plus::kBlank);
        const auto session = form_session(context.store, req);
        // The session is tested first because the token check dereferences it. This stands before
        // the sign-out branch, so signing out needs a valid form token too.
        if (!session || !form_token_ok(*session, form)) {
          expired(res, session);
          return;
        }
        // The action comes from the address, not the body, and is handled before the name and
        // password are read: a sign-out form needs neither.
        if (query_value(req, "action") == "logout") {
          sign_out_browser(context.store, req, res);
          redirect(res, "/");
          return;
        }
        const std::string name = form.value("username");
        const SigninCheck check = check_signin(context.store, name, form.value("password"));
        switch (check.result) {
          case SigninCheck::Result::kAccepted:
            sign_in_browser(context.store, req, res, check.account.id);
            redirect(res, "/my.php?item=threads");
            return;
          case SigninCheck::Result::kLocked:
            // The 10 minutes are written out in the text and match kSigninWindowSeconds (600);
            // change both together.
            show_form(res, 422, *session, "登录失败次数过多，请 10 分钟后再试。", name);
            return;
          case SigninCheck::Result::kRejected:
            // An unknown name and a wrong password both arrive as kRejected, so this answer does
            // not tell which it was.
            show_form(res, 422, *session, "用户名或密码错误。", name);
            return;
        }
      },
      Work::kHashing);
}

}  // namespace vantorel::site
