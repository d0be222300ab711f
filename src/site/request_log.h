// The one line per request that the site writes on stderr. Passwords travel in the query of
// the sign-in and jump addresses and in form bodies, so a line shows a query only for the
// addresses that carry none, and never a body.
#pragma once

#include "site/http.h"

#include <string>

namespace vantorel::site {

// "<time> <client> <method> <path>[?query] <status> <bytes>", control and non-ASCII bytes of
// the target written as %XX so that a line stays one line.
std::string request_log_line(const Request& req, const Response& res);

}  // namespace vantorel::site
