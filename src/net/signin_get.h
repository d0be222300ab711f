// The sign-in request: a blocking HTTP/1.1 GET on the caller's thread with a fresh curl
// handle per attempt, so no cookie or connection carries over from one attempt to the next.
// It sends exactly these header lines, in this order: Content-Type, Host, Accept, User-Agent.
// Redirects (3xx with a location) are followed here, at most 15 in a row, each with the Host
// line of its own address.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vantorel {

struct SigninLimits {
  std::chrono::milliseconds connect{15000};  // for opening each connection
  std::chrono::milliseconds total{30000};    // for the whole attempt, redirects included
  std::size_t max_body = 1u << 20;           // longest body the caller takes
};

inline constexpr int kMaxSigninRedirects = 15;

// The body of the final 2xx answer, or nothing when the attempt failed (no connection, a time
// limit, a status outside 2xx after redirects, too many redirects). A body longer than
// `limits.max_body` is cut one byte past that size, so the reader refuses it. `reached`, when
// given, is set to whether a connection to the site was opened at all (false: refused, no
// such host, or no connection within the time limit).
std::optional<std::string> signin_get(const std::string& url, const SigninLimits& limits = {},
                                      bool* reached = nullptr);

}  // namespace vantorel
