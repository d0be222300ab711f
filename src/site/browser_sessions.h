// Sessions of browsers. The token (256 random bits, hexadecimal) lives in the browser's
// cookie; each session also holds the token that its forms must carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/account_store.h"
#include "site/store.h"

namespace vantorel::site {

inline constexpr std::int64_t kSignedInSessionSeconds = 30 * 24 * 3600;

struct BrowserSession {
  std::string token;   // as in the cookie
  std::string digest;  // as in the database
  std::string csrf_token;
  std::optional<Account> account;  // nothing for a visitor who has not signed in
};

// A new session signed in to the account, stored; expired sessions are swept at the same time.
BrowserSession start_session(Store& store, std::int64_t account_id);

// A visitor's session: nothing to keep, so no row. Its token is new, or the one given when
// that has a session token's form; its form token is `visitor_form_token` of it.
BrowserSession visitor_session(std::string_view token = {});

// Whether the text has the form of a session token (64 lower-case hexadecimal digits).
bool is_session_token(std::string_view token);

// The live stored session of the token, with its account.
std::optional<BrowserSession> open_session(Store& store, std::string_view token);

void end_session(Store& store, std::string_view token);

}  // namespace vantorel::site
