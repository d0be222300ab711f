// The XML replies to the program's sign-in request (/click_user.asp). An accepted account gets
// a declaration and a root element of eleven child elements, each holding text; anything else
// gets a well-formed document without a declaration, which the program reads as a rejection.
#pragma once

#include <string>

namespace vantorel::site {

// The eleven entries in order, GBK; none may be empty.
struct SigninProfile {
  std::string account_id;
  std::string name;
  std::string group;
  std::string registered;
  std::string last_signin;
  std::string thread_count;
  std::string points;
  std::string email;
  std::string softname;
  std::string page_address;
  std::string status;  // "ok"
};

std::string accepted_reply(const SigninProfile& profile);
std::string rejected_reply();

}  // namespace vantorel::site
