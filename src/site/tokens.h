// Random tokens for sessions and forms. A session token is given to the browser only; the
// database keeps its digest, so a copy of the database opens no session.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel::site {

// `bytes` random bytes from the system's generator, as lower-case hexadecimal.
std::string random_hex(std::size_t bytes);

// BLAKE2b-256 digest of the token, as lower-case hexadecimal.
std::string token_digest(std::string_view token);

// The form token of a visitor's session (one not signed in, which has no row): a BLAKE2b-256
// digest of the session token keyed with a random key that this process draws at its start, so
// only this process can make it. A restart draws a new key, and a form shown before it expires.
std::string visitor_form_token(std::string_view session_token);

// Constant-time comparison of two tokens.
bool same_token(std::string_view a, std::string_view b);

}  // namespace vantorel::site
