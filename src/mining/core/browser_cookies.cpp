#include "mining/core/browser_cookies.h"

#include <arpa/inet.h>

#include <array>

#include "app/core/host_settings.h"
#include "text/case_fold.h"

namespace vantorel {
namespace {

std::string lower(std::string_view text) { return fold_case(text, FoldWidth::ascii); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The setting's host, lower-cased, without port and brackets.
std::string bare_host(std::string_view baiduhost) {
  std::string_view host = host_without_scheme(baiduhost);
  if (host.starts_with('[')) {
    const std::size_t end = host.find(']');
    return lower(host.substr(1, end == std::string_view::npos ? host.npos : end - 1));
  }
  std::string out = lower(host.substr(0, host.find(':')));
  while (out.ends_with('.')) out.pop_back();
  return out;
}

bool is_exact_host(const std::string& host) {
  if (host == "localhost" || host.find(':') != std::string::npos) return true;
  in_addr v4{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1;
}

// Whether a cookie's domain (as a cookies.txt line writes it) is the service's.
bool domain_matches(std::string_view cookie_domain, const std::string& domain, bool exact) {
  std::string d = lower(cookie_domain);
  if (d.starts_with('.')) d.erase(0, 1);
  if (exact) return d == domain;
  return d == domain || (d.size() > domain.size() && d.ends_with(domain) &&
                         d[d.size() - domain.size() - 1] == '.');
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A cookie's name and value as a Cookie line writes them.
bool usable_pair(std::string_view name, std::string_view value) {
  if (name.empty() || has_control(name) || has_control(value)) return false;
  for (const char c : name) {
    if (c == ' ' || c == ';' || c == '=' || c == ',' || c == '"') return false;
  }
  return value.find(';') == std::string_view::npos;
}

// The seven tab-separated fields of a cookies.txt line (the domain with any "#HttpOnly_").
bool split_fields(std::string_view line, std::array<std::string_view, 7>& fields) {
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[6] = line;
  return line.find('\t') == std::string_view::npos;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(trim(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string service_cookie_domain(std::string_view baiduhost) {
  const std::string host = bare_host(baiduhost);
  if (is_exact_host(host)) return host;
  const std::size_t first = host.find('.');
  if (first == std::string::npos || host.find('.', first + 1) == std::string::npos) return host;
  return host.substr(first + 1);
}

CookieImport read_browser_cookies(std::string_view text, std::string_view baiduhost) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 mark some tools write
  const std::string domain = service_cookie_domain(baiduhost);
  const bool exact = is_exact_host(bare_host(baiduhost));
  CookieImport out;
  const std::vector<std::string_view> lines = lines_of(text);

  bool netscape = false;
  for (const std::string_view line : lines) {
    std::array<std::string_view, 7> fields;
    if (line.empty() || (line.starts_with('#') && !line.starts_with("#HttpOnly_"))) continue;
    if (!split_fields(line, fields)) continue;
    netscape = true;
    std::string_view cookie_domain = fields[0];
    if (cookie_domain.starts_with("#HttpOnly_")) cookie_domain.remove_prefix(10);
    if (!domain_matches(cookie_domain, domain, exact) || !usable_pair(fields[5], fields[6])) {
      ++out.dropped;
      continue;
    }
    out.lines.emplace_back(line);
  }
  if (!netscape) {
    // One Cookie line: the first line that is not blank.
    std::string_view header;
    for (const std::string_view line : lines) {
      if (!line.empty()) {
        header = line;
        break;
      }
    }
    if (lower(header.substr(0, 7)) == "cookie:") header = trim(header.substr(7));
    const std::string secure = host_scheme(baiduhost) == "https" ? "TRUE" : "FALSE";
    const std::string host_field = exact ? domain : "." + domain;
    const std::string subdomains = exact ? "FALSE" : "TRUE";
    bool pairs = false;
    while (!header.empty()) {
      const std::size_t end = header.find(';');
      const std::string_view pair = trim(header.substr(0, end));
      header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
      if (pair.empty()) continue;
      const std::size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        ++out.dropped;
        continue;
      }
      pairs = true;
      const std::string_view name = trim(pair.substr(0, eq));
      const std::string_view value = trim(pair.substr(eq + 1));
      if (!usable_pair(name, value)) {
        ++out.dropped;
        continue;
      }
      out.lines.push_back(host_field + "\t" + subdomains + "\t/\t" + secure + "\t0\t" +
                          std::string(name) + "\t" + std::string(value));
    }
    if (!pairs) {
      out.lines.clear();
      out.fault = CookieImportFault::not_cookies;
      return out;
    }
  }
  if (out.lines.empty()) out.fault = CookieImportFault::no_cookie;
  return out;
}

}  // namespace vantorel
