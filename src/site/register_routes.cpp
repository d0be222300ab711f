// Registration in the browser. The program's login window links here.
#include "site/accounts.h"
#include "site/form_markup.h"
#include "site/layout.h"
#include "site/routes.h"
#include "site/visitor.h"

namespace vantorel::site {
namespace {

// The name and email are passed in so that a refused registration comes back filled in; both
// password fields start without a value.
void show_form(Response& res, int status, const BrowserSession& session, std::string_view problem,
               std::string_view name, std::string_view email) {
  HtmlBuilder h;
  h.markup("<div class=\"card\"><h1>注册帐号</h1>");
  add_problem(h, problem);
  open_form(h, "/register.php", session);
  add_field(h, {"用户名", "text", "username", "username", "2 到 15 个字符", name});
  add_field(h, {"密码", "password", "password", "new-password", "至少 6 个字符"});
  add_field(h, {"确认密码", "password", "password2", "new-password"});
  add_field(h, {"电子邮件", "email", "email", "email", {}, email});
  close_form(h, "注册");
  h.markup("<p>已有帐号？<a href=\"/logging.php\">登录</a></p></div>");
  send_html(res, status, render_page(HtmlBuilder().markup("注册帐号").str(), h.str(), session));
}

}  // namespace

void add_register_routes(Router& router, SiteContext& context) {
  router.get("/register.php", [&context](const Request& req, Response& res) {
    show_form(res, 200, session_for_form(context.store, req, res), {}, {}, {});
  });

  router.post(
      "/register.php",
      [&context](const Request& req, Response& res) {
        // In a form body "+" stands for a blank, so "a+b" is read as "a b", while a real plus
        // arrives as "%2B".
        const FormFields form = FormFields::parse(req.body, Plus::kBlank);
        const auto session = form_session(context.store, req);
        // Nothing is registered without a session and its matching form token. Past this test the
        // session is known to exist, which the dereference in the refusal below relies on.
        if (!session || !form_token_ok(*session, form)) {
          send_html(
              res, 403,
              render_message_page("表单已过期", "表单已过期，请返回刷新页面后重试。", session));
          return;
        }
        const std::string name = form.value("username");
        const std::string email = form.value("email");
        const AccountChange change = register_account(
            context.store, name, email, form.value("password"), form.value("password2"));
        // A refusal carries its own explanation in the change, shown above the form with status
        // 422.
        if (!change.done) {
          show_form(res, 422, *session, change.problem, name, email);
          return;
        }
        HtmlBuilder h;
        // The name is GBK bytes from the user, so it must go through text(), which escapes it;
        // markup() would treat it as UTF-8 source and leave any tags in it live.
        h.markup("<div class=\"card\"><h1>注册成功</h1><p>欢迎，")
            .text(name)
            .markup("！现在可以在本站或 Vantorel 中用这个帐号登录。</p>")
            .markup("<p><a href=\"/logging.php\">立即登录</a></p></div>");
        // Registering does not sign the browser in: the page is drawn with the session the form
        // came with, and the user goes on to the sign-in form by the link.
        send_html(res, 200, render_page(HtmlBuilder().markup("注册成功").str(), h.str(), session));
      },
      Work::kHashing);
}

}  // namespace vantorel::site
