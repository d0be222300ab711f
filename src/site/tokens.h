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

// Constant-time comparison of two tokens.
bool same_token(std::string_view a, std::string_view b);

}  // namespace vantorel::site
