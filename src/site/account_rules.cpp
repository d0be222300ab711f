/*
 * Each check tests its rules in a fixed order and returns the message of the first one broken; the
 * value itself is never trimmed or corrected.
 */
#include "site/account_rules.h"

#include "site/gbk_text.h"

namespace vantorel::site {

std::optional<std::string> check_account_name(std::string_view name) {
  const std::size_t chars = gbk_length(name);
  if (chars < kNameMinChars || chars > kNameMaxChars) return "用户名须为 2 到 15 个字符。";
  if (!is_valid_gbk(name) || has_control_bytes(name)) return "用户名含有无效的字符。";
  // front() and back() need a non-empty name, which the length check above has ensured.
  if (name.front() == ' ' || name.back() == ' ') return "用户名的首尾不能是空格。";
  return std::nullopt;
}

std::optional<std::string> check_password(std::string_view password) {
  if (gbk_length(password) < kPasswordMinChars) return "密码至少需要 6 个字符。";
  if (password.size() > kPasswordMaxBytes) return "密码太长（最多 128 个字节）。";
  return std::nullopt;
}

std::optional<std::string> check_email(std::string_view email) {
  const std::string_view invalid = "电子邮件地址无效。";
  if (email.empty() || email.size() > kEmailMaxBytes) return std::string(invalid);
  for (const char c : email) {
    // Bytes from 0x80 up fail whether char is signed or not: as negative values they lie below the
    // blank, as positive ones above '~'.
    if (c <= ' ' || c > '~') return std::string(invalid);
  }
  const std::size_t at = email.find('@');
  if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos)
    return std::string(invalid);
  const std::string_view domain = email.substr(at + 1);
  const std::size_t dot = domain.find('.');
  if (dot == 0 || dot == std::string_view::npos || domain.back() == '.')
    return std::string(invalid);
  return std::nullopt;
}

}  // namespace vantorel::site
