#include "site/http_helpers.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "site/form_decoding.h"

namespace vantorel::site {

void send_html(Response& res, int status, const std::string& gbk_html) {
  res.status = status;
  res.set_content(gbk_html, "text/html; charset=GBK");
}

void send_xml(Response& res, const std::string& gbk_xml) {
  res.status = 200;
  res.set_content(gbk_xml, "text/xml; charset=GBK");
}

void redirect(Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
}

std::string cookie_value(const Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(';', start);
    // The last cookie has no ";" after it; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = header.size();
    std::string_view piece(header.data() + start, end - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    // Only the first "=" divides name from value: in "a=1; sid=x=2" the second piece loses its
    // blank and gives "x=2" for sid.
    const std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.substr(0, eq) == name)
      return std::string(piece.substr(eq + 1));
    start = end + 1;
  }
  return {};
}

std::string host_and_port(const std::string& host, int port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string site_root(const Request& req, const SiteAddress& address) {
  // Static, so the pattern is compiled once. The whole header has to match: "localhost:8080" is
  // used, while "a/b" falls back to the listening address.
  static const std::regex plain_host(R"(([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?)");
  const std::string host = req.get_header_value("Host");
  if (!host.empty() && std::regex_match(host, plain_host)) return "http://" + host;
  return "http://" + host_and_port(address.host, address.port);
}

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

bool from_another_site(const Request& req, const SiteAddress& address) {
  for (const auto& [name, value] : req.headers) {
    const std::string header = lower(name);
    if (header == "origin" && lower(value) != lower(site_root(req, address))) return true;
    if (header == "sec-fetch-site" && lower(value) == "cross-site") return true;
  }
  return false;
}

std::string query_value(const Request& req, std::string_view name) {
  // The query is parsed anew on each call, and an absent field reads as the empty text.
  return FormFields::parse(query_of(req.target), Plus::kBlank).value(name);
}

}  // namespace vantorel::site
