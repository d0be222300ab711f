// The program's sign-in and synchronised login. Their addresses carry the password (or a
// ticket standing for it) in the query, so they are parsed here byte for byte ("+" is itself,
// as the program may send it unescaped) and never logged. The ticket request carries the
// password in its body, which is never logged either.
#include <optional>
#include <string>

#include "site/form_decoding.h"
#include "site/gbk_text.h"
#include "site/routes.h"
#include "site/signin_check.h"
#include "site/signin_reply.h"
#include "site/thread_store.h"
#include "site/time_text.h"
#include "site/visitor.h"
#include "text/gbk_codec.h"

namespace vantorel::site {
namespace {

constexpr std::size_t kSoftnameMaxBytes = 64;

struct Credentials {
  std::string user;
  std::string pass;
  std::string softname;
};

Credentials credentials_of(const Request& req) {
  const FormFields query = FormFields::parse(query_of(req.target), Plus::kLiteral);
  return {query.value("user"), query.value("pass"), query.value("softname")};
}

// The softname is echoed into the reply: it must be text that the reply can carry.
bool usable_softname(const std::string& softname) {
  return !softname.empty() && softname.size() <= kSoftnameMaxBytes && is_valid_gbk(softname) &&
         !has_control_bytes(softname);
}

SigninProfile profile_of(SiteContext& context, const Request& req, const Account& account,
                         const std::string& softname) {
  const std::int64_t threads =
      context.store.with([&](Database& db) { return count_threads_of_account(db, account.id); });
  SigninProfile p;
  p.account_id = std::to_string(account.id);
  p.name = account.name;
  p.group = gbk("注册会员");
  p.registered = date_text(account.registered_at);
  // The previous sign-in; on the first one, this one.
  p.last_signin = date_time_text(account.last_signin_at.value_or(now_seconds()));
  p.thread_count = std::to_string(threads);
  p.points = std::to_string(account.points);
  p.email = account.email;
  p.softname = softname;
  p.page_address = site_root(req, context.address) + "/space.php?uid=" + p.account_id;
  p.status = "ok";
  return p;
}

}  // namespace

void add_signin_routes(Router& router, SiteContext& context) {
  router.get(
      "/click_user.asp",
      [&context](const Request& req, Response& res) {
        const Credentials c = credentials_of(req);
        if (c.user.empty() || c.pass.empty() || !usable_softname(c.softname)) {
          send_xml(res, rejected_reply());
          return;
        }
        const SigninCheck check = check_signin(context.store, c.user, c.pass);
        if (check.result != SigninCheck::Result::kAccepted) {
          send_xml(res, rejected_reply());
          return;
        }
        send_xml(res, accepted_reply(profile_of(context, req, check.account, c.softname)));
      },
      Work::kHashing);

  // A ticket for the synchronised login, for the account's name and password as the sign-in
  // checks them (lock-out included): the ticket alone then signs a browser in, once.
  router.post(
      "/ticket.asp",
      [&context](const Request& req, Response& res) {
        const FormFields form = FormFields::parse(req.body, Plus::kBlank);
        const std::string user = form.value("user");
        const std::string pass = form.value("pass");
        if (user.empty() || pass.empty()) {
          res.status = 403;
          return;
        }
        const SigninCheck check = check_signin(context.store, user, pass);
        if (check.result != SigninCheck::Result::kAccepted) {
          res.status = 403;
          return;
        }
        const std::optional<std::string> ticket = context.tickets.issue(check.account.id);
        if (!ticket) {
          res.status = 503;
          return;
        }
        res.status = 200;
        res.set_content(*ticket, "text/plain; charset=US-ASCII");
      },
      Work::kHashing);

  // With a ticket, the ticket's account; without one, the name and password of older
  // programs. Whatever fails, the browser goes home as it came.
  router.get(
      "/jump.asp",
      [&context](const Request& req, Response& res) {
        const FormFields query = FormFields::parse(query_of(req.target), Plus::kLiteral);
        if (const std::string* ticket = query.find("ticket")) {
          if (const auto account_id = context.tickets.redeem(*ticket))
            sign_in_browser(context.store, req, res, *account_id);
          redirect(res, "/");
          return;
        }
        const Credentials c = credentials_of(req);
        if (!c.user.empty() && !c.pass.empty()) {
          const SigninCheck check = check_signin(context.store, c.user, c.pass);
          if (check.result == SigninCheck::Result::kAccepted)
            sign_in_browser(context.store, req, res, check.account.id);
        }
        redirect(res, "/");
      },
      Work::kHashing);
}

}  // namespace vantorel::site
