/*
 * Reads profile entries with a bounds check and joins three into the window caption, so a short
 * profile gives blank fields instead of failing.
 */
#include "account/core/session.h"

#include "text/gbk_codec.h"

namespace vantorel {

std::string Session::entry(std::size_t i) const {
  return i < userinfo.size() ? userinfo[i] : std::string();
}

std::string signed_in_caption(const Session& session) {
  static const std::string account = gbk("Vantorel 1.0 帐号:");
  static const std::string points = gbk(" 积分：");
  static const std::string email = gbk(" 电子邮件：");
  return account + session.entry(1) + points + session.entry(6) + email + session.entry(7);
}

}  // namespace vantorel
