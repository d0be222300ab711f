// A browser's part in the site tests, over the raw client: it keeps the session cookie that
// the site sets and sends back the form token of the last page that carried one.
#pragma once

#include <string>
#include <string_view>

#include "site/support/program_requests.h"
#include "site/support/raw_http.h"

namespace vantorel::site_test {

class FormClient {
 public:
  explicit FormClient(int port) : port_(port) {}

  HttpReply get(std::string_view target);
  // Posts the fields (values GBK) with the remembered form token added.
  HttpReply post(std::string_view target, const Fields& fields);
  // Posts exactly the fields given, without a form token.
  HttpReply post_without_token(std::string_view target, const Fields& fields);

  const std::string& cookie() const { return cookie_; }
  void set_cookie(std::string cookie) { cookie_ = std::move(cookie); }
  const std::string& form_token() const { return form_token_; }

 private:
  HttpReply remember(HttpReply reply);

  int port_;
  std::string cookie_;
  std::string form_token_;
};

// "vt_session=<token>" from a reply's Set-Cookie header, or the empty text.
std::string session_cookie_of(const HttpReply& reply);

}  // namespace vantorel::site_test
