/*
 * Ties a browser to its session through one cookie. The cookie's token is looked up with
 * open_session; for forms, a well-formed token that opens nothing still yields a visitor session,
 * and a new cookie is set only when no such token came. Signing in and signing out both end the
 * session the browser held before they replace or expire the cookie.
 */
#include "site/visitor.h"

#include "site/http_helpers.h"
#include "site/tokens.h"

namespace vantorel::site {
namespace {

void set_cookie(Response& res, const std::string& token) {
  res.set_header("Set-Cookie",
                 std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax");
}

}  // namespace

std::optional<BrowserSession> current_session(Store& store, const Request& req) {
  const std::string token = cookie_value(req, kSessionCookie);
  if (token.empty()) return std::nullopt;
  return open_session(store, token);
}

std::optional<BrowserSession> form_session(Store& store, const Request& req) {
  const std::string token = cookie_value(req, kSessionCookie);
  if (!is_session_token(token)) return std::nullopt;
  if (auto session = open_session(store, token)) return session;
  return visitor_session(token);
}

BrowserSession session_for_form(Store& store, const Request& req, Response& res) {
  if (auto session = form_session(store, req)) return *session;
  BrowserSession session = visitor_session();
  set_cookie(res, session.token);
  return session;
}

BrowserSession sign_in_browser(Store& store, const Request& req, Response& res,
                               std::int64_t account_id) {
  const std::string old_token = cookie_value(req, kSessionCookie);
  // Ended before the new session starts, so the token held before signing in does not stay valid
  // beside the new one.
  if (!old_token.empty()) end_session(store, old_token);
  BrowserSession session = start_session(store, account_id);
  set_cookie(res, session.token);
  return session;
}

void sign_out_browser(Store& store, const Request& req, Response& res) {
  const std::string token = cookie_value(req, kSessionCookie);
  if (!token.empty()) end_session(store, token);
  // The path must be the one set_cookie uses, or the browser would keep the old cookie.
  res.set_header("Set-Cookie",
                 std::string(kSessionCookie) + "=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0");
}

bool form_token_ok(const BrowserSession& session, const FormFields& form) {
  const std::string* sent = form.find(kFormTokenField);
  // An empty csrf_token is refused first, since an empty form field would otherwise match it.
  return sent != nullptr && !session.csrf_token.empty() && same_token(*sent, session.csrf_token);
}

}  // namespace vantorel::site
