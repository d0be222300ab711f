// The signed-in profile and flag, shared by the login window, the main window and the forum
// share. One instance lives for the whole run; the application owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

struct Session {
  // Profile entries of the last sign-in attempt, GBK: entry 1 the account name, 6 the points,
  // 7 the e-mail address. Replaced at the start of every attempt.
  std::vector<std::string> userinfo;
  // 1 after a successful sign-in, 0 at start and after switching the account.
  std::int32_t loggedin = 0;

  // Entry `i`, or the empty text when the profile holds no such entry.
  std::string entry(std::size_t i) const;
};

// The main window's title for the profile (GBK):
// "Vantorel 1.0 帐号:" + entry 1 + " 积分：" + entry 6 + " 电子邮件：" + entry 7.
std::string signed_in_caption(const Session& session);

}  // namespace vantorel
