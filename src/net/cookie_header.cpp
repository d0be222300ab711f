/*
 * Builds the value of a Cookie request header from the lines of a cookie jar in curl's
 * tab-separated format. Each line is taken apart, then checked for name, expiry, secure flag,
 * domain and path; the cookies that pass are sorted and joined. The parsed fields are views into
 * the jar's strings, so the jar must stay unchanged until the value is built.
 */
#include "net/cookie_header.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace vantorel {
namespace {

struct JarCookie {
  std::string_view domain;
  bool tail_match = false;
  std::string_view path;
  bool secure = false;
  long long expires = 0;  // 0: a session cookie
  std::string_view name;
  std::string_view value;
};

// A jar line taken apart; nullopt for a line that is not a cookie.
std::optional<JarCookie> parse_line(std::string_view line) {
  static constexpr std::string_view kHttpOnly = "#HttpOnly_";
  // The prefix stands before the domain of an HttpOnly cookie and would otherwise be read as part
  // of it.
  if (line.starts_with(kHttpOnly)) line.remove_prefix(kHttpOnly.size());
  std::array<std::string_view, 6> fields;
  for (std::string_view& field : fields) {
    const std::size_t tab = line.find('\t');
    // Six tabs are required; the value is whatever follows the sixth, so it may be empty or hold
    // tabs itself.
    if (tab == std::string_view::npos) return std::nullopt;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  JarCookie c;
  c.domain = fields[0];
  c.tail_match = fields[1] == "TRUE";
  c.path = fields[2];
  c.secure = fields[3] == "TRUE";
  // Text that is no number leaves expires at 0, so the cookie counts as a session cookie.
  std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), c.expires);
  c.name = fields[5];
  c.value = line;
  return c;
}

bool same_text(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    return lower(x) == lower(y);
  });
}

bool domain_applies(const JarCookie& c, std::string_view host) {
  std::string_view domain = c.domain;
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (same_text(host, domain)) return true;
  // The tail must start after a dot: the domain "b.c" applies to the host "a.b.c" but not to
  // "ab.c".
  return c.tail_match && host.size() > domain.size() &&
         host[host.size() - domain.size() - 1] == '.' &&
         same_text(host.substr(host.size() - domain.size()), domain);
}

// RFC 6265 path match: the cookie path is the request path, or a prefix of it that ends at
// a "/".
bool path_applies(std::string_view cookie_path, std::string_view path) {
  if (cookie_path.empty() || cookie_path == "/") return true;
  if (!path.starts_with(cookie_path)) return false;
  // The cookie path "/a" applies to "/a" and "/a/x" but not to "/ab".
  return path.size() == cookie_path.size() || cookie_path.back() == '/' ||
         path[cookie_path.size()] == '/';
}

bool secure_context(std::string_view host) {
  return same_text(host, "localhost") || host == "127.0.0.1" || host == "::1";
}

}  // namespace

std::string cookie_header(const std::vector<std::string>& jar, std::string_view host,
                          std::string_view path, std::time_t now) {
  std::vector<JarCookie> applying;
  for (const std::string& line : jar) {
    const std::optional<JarCookie> c = parse_line(line);
    if (!c || c->name.empty()) continue;
    // A cookie whose expiry equals now is already left out.
    if (c->expires != 0 && c->expires <= now) continue;
    // No scheme is passed in, so a secure cookie goes only to the loopback names.
    if (c->secure && !secure_context(host)) continue;
    if (!domain_applies(*c, host) || !path_applies(c->path, path)) continue;
    applying.push_back(*c);
  }
  // Longer paths go first, as RFC 6265 advises; the stable sort keeps jar order among equal
  // lengths.
  std::stable_sort(applying.begin(), applying.end(), [](const JarCookie& a, const JarCookie& b) {
    return a.path.size() > b.path.size();
  });
  std::string value;
  for (const JarCookie& c : applying) {
    if (!value.empty()) value.append("; ");
    value.append(c.name);
    value.push_back('=');
    value.append(c.value);
  }
  return value;
}

}  // namespace vantorel
