// Addresses of the community site, at the host of the `communityhost` setting.
// Account names and passwords are GBK bytes; they are percent-encoded so that no byte of them
// can change or break the request (a standard server decodes them to the same bytes).
#pragma once

#include <string>
#include <string_view>

namespace vantorel::community {

inline constexpr std::string_view kSoftName = "Quenfold";

std::string signin_address(std::string_view host, std::string_view user, std::string_view pass);
// The synchronised login of older sites: the name and password in the browser's address.
std::string jump_address(std::string_view host, std::string_view user, std::string_view pass);
// Where the program asks for a one-time ticket of the synchronised login (a POST), and the
// form body that asks: the account name and password, percent-encoded.
std::string ticket_address(std::string_view host);
std::string ticket_form(std::string_view user, std::string_view pass);
// The synchronised login with a ticket: the browser's address holds no password.
std::string ticket_jump_address(std::string_view host, std::string_view ticket);
std::string send_post_address(std::string_view host);
std::string register_address(std::string_view host);
std::string home_address(std::string_view host);
std::string my_threads_address(std::string_view host);
std::string change_password_address(std::string_view host);

}  // namespace vantorel::community
