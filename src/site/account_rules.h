// What makes an account name, a password and an e-mail address acceptable. Names and
// passwords are GBK bytes; each check returns nothing when the value is fine, or the reason
// (UTF-8) to show to the user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::site {

inline constexpr std::size_t kNameMinChars = 2;
inline constexpr std::size_t kNameMaxChars = 15;
inline constexpr std::size_t kPasswordMinChars = 6;
inline constexpr std::size_t kPasswordMaxBytes = 128;
inline constexpr std::size_t kEmailMaxBytes = 100;

// 2 to 15 GBK characters, well-formed GBK, no control bytes, no blank at either end.
std::optional<std::string> check_account_name(std::string_view gbk_name);
// At least 6 characters (GBK), at most 128 bytes.
std::optional<std::string> check_password(std::string_view gbk_password);
// One "@" between a non-empty local part and a domain with an inner ".", printable ASCII
// without blanks, at most 100 bytes.
std::optional<std::string> check_email(std::string_view email);

}  // namespace vantorel::site
