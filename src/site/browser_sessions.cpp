#include "site/browser_sessions.h"

#include "site/session_store.h"
#include "site/time_text.h"
#include "site/tokens.h"

namespace vantorel::site {

BrowserSession start_session(Store& store, std::int64_t account_id) {
  BrowserSession session;
  session.token = random_hex(32);
  session.digest = token_digest(session.token);
  session.csrf_token = random_hex(32);
  store.with([&](Database& db) {
    const std::int64_t now = now_seconds();
    delete_expired_sessions(db, now);
    insert_session(db, session.digest, account_id, session.csrf_token,
                   now + kSignedInSessionSeconds);
    session.account = find_account_by_id(db, account_id);
  });
  return session;
}

bool is_session_token(std::string_view token) {
  return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == token.npos;
}

BrowserSession visitor_session(std::string_view token) {
  BrowserSession session;
  session.token = is_session_token(token) ? std::string(token) : random_hex(32);
  session.digest = token_digest(session.token);
  session.csrf_token = visitor_form_token(session.token);
  return session;
}

std::optional<BrowserSession> open_session(Store& store, std::string_view token) {
  if (!is_session_token(token)) return std::nullopt;
  BrowserSession session;
  session.token = token;
  session.digest = token_digest(token);
  const bool found = store.with([&](Database& db) {
    const auto row = find_session(db, session.digest, now_seconds());
    if (!row) return false;
    session.csrf_token = row->csrf_token;
    if (row->account_id) session.account = find_account_by_id(db, *row->account_id);
    return true;
  });
  if (!found) return std::nullopt;
  return session;
}

void end_session(Store& store, std::string_view token) {
  const std::string digest = token_digest(token);
  store.with([&](Database& db) { delete_session(db, digest); });
}

}  // namespace vantorel::site
