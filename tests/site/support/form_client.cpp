/*
 * Plays a browser over single raw requests. Each reply passes through remember(), which updates
 * the stored cookie and form token, and the next request sends them back. A form post therefore
 * needs an earlier get() to have a token to add.
 */
#include "site/support/form_client.h"

#include <regex>

namespace vantorel::site_test {
namespace {

std::string host_of(int port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

std::string session_cookie_of(const HttpReply& reply) {
  for (const std::string& value : reply.headers_named("Set-Cookie")) {
    const std::size_t end = value.find(';');
    const std::string pair = value.substr(0, end);
    if (pair.rfind("vt_session=", 0) == 0) return pair;
  }
  return {};
}

HttpReply FormClient::remember(HttpReply reply) {
  const std::string cookie = session_cookie_of(reply);
  // An empty "vt_session=" means the site cleared the session, so the cookie is dropped. A reply
  // that does not set it leaves the stored one alone, and likewise a page without a token keeps
  // the old token.
  if (!cookie.empty()) cookie_ = cookie == "vt_session=" ? std::string{} : cookie;
  static const std::regex token(R"re(name="formhash" value="([0-9a-f]+)")re");
  std::smatch match;
  if (std::regex_search(reply.body, match, token)) form_token_ = match[1];
  return reply;
}

HttpReply FormClient::get(std::string_view target) {
  return remember(send_raw(port_, get_request(host_of(port_), target, cookie_)));
}

HttpReply FormClient::post(std::string_view target, const Fields& fields) {
  Fields with_token = fields;
  with_token.emplace_back("formhash", form_token_);
  return post_without_token(target, with_token);
}

HttpReply FormClient::post_without_token(std::string_view target, const Fields& fields) {
  return remember(
      send_raw(port_, form_post_request(host_of(port_), target, post_body(fields), cookie_)));
}

}  // namespace vantorel::site_test
