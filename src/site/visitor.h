// The browser behind a request: its session from the cookie, and the form token check that
// every state-changing form goes through.
#pragma once

#include "site/http.h"

#include <optional>

#include "site/browser_sessions.h"
#include "site/form_decoding.h"
#include "site/store.h"

namespace vantorel::site {

inline constexpr const char* kSessionCookie = "vt_session";
inline constexpr const char* kFormTokenField = "formhash";

// The request's live session, if its cookie names one.
std::optional<BrowserSession> current_session(Store& store, const Request& req);

// The session a form posted by the request belongs to: the stored one its cookie names, else
// the visitor session of its cookie (nothing stored); none without a cookie.
std::optional<BrowserSession> form_session(Store& store, const Request& req);

// The request's session for a page that shows a form: as `form_session`, or a new visitor
// session whose cookie is set on the response. Nothing is stored for a visitor.
BrowserSession session_for_form(Store& store, const Request& req, Response& res);

// Replaces the request's session (if any) by a new one signed in to the account; sets the
// cookie. A new token at every sign-in, so a token known before it opens nothing.
BrowserSession sign_in_browser(Store& store, const Request& req, Response& res,
                               std::int64_t account_id);

// Ends the request's session and clears the cookie.
void sign_out_browser(Store& store, const Request& req, Response& res);

// True when the form carries the session's form token.
bool form_token_ok(const BrowserSession& session, const FormFields& form);

}  // namespace vantorel::site
