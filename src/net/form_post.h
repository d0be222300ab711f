// A blocking HTTP/1.1 POST of a form body on the caller's thread, with a fresh curl handle,
// for a short request to the community site that carries the account's password in its body
// (the synchronised login's ticket). Redirects are not followed: a password is not sent on to
// an address the reply names.
#pragma once

#include <optional>
#include <string>

#include "net/signin_get.h"

namespace vantorel {

// The body of a 2xx reply, or nothing when the request failed (no connection, a time limit, any
// other status, a body longer than `limits.max_body`).
std::optional<std::string> form_post(const std::string& url, const std::string& body,
                                     const SigninLimits& limits);

}  // namespace vantorel
