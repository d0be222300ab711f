// The Cookie header of a request, worked out from a curl handle's cookie list. The forum
// client writes every header line itself, in a fixed order, so it keeps curl from adding the
// cookies and adds them itself as the last line.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// The Cookie value for a request to `host` (no port, no brackets) and `path`: every cookie of
// `jar` (lines as CURLINFO_COOKIELIST gives them: domain, tail match, path, secure, expiry,
// name and value, tab-separated) whose domain and path apply and that has not expired, as
// "name=value" joined by "; ", longer paths first. Secure cookies apply only where curl itself
// would send them over plain HTTP: localhost and the loopback addresses. Empty when none applies.
std::string cookie_header(const std::vector<std::string>& jar, std::string_view host,
                          std::string_view path, std::time_t now);

}  // namespace vantorel
