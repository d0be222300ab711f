/*
 * Joins a host, fixed paths and percent-encoded values into the community site's addresses, plus
 * one form body; it sends nothing itself and keeps no state.
 */
#include "account/core/community_site.h"

#include "text/bytes.h"

namespace vantorel::community {
namespace {

std::string at(std::string_view host, std::string_view path) {
  std::string address = "http://";
  address.append(host);
  address.append(path);
  return address;
}

}  // namespace

// Encoding keeps a "&" in a value from ending its field: "a&b" goes out as "a%26b". kSoftName is
// appended as it stands, so it must already be fit for a query.
std::string signin_address(std::string_view host, std::string_view user, std::string_view pass) {
  return at(host, "/click_user.asp?user=") + percent_encode(user, PercentKeep::unreserved) +
         "&pass=" + percent_encode(pass, PercentKeep::unreserved) +
         "&softname=" + std::string(kSoftName);
}

std::string jump_address(std::string_view host, std::string_view user, std::string_view pass) {
  return at(host, "/jump.asp?user=") + percent_encode(user, PercentKeep::unreserved) +
         "&pass=" + percent_encode(pass, PercentKeep::unreserved);
}

std::string ticket_address(std::string_view host) { return at(host, "/ticket.asp"); }

// A body rather than an address, hence no host and no "?".
std::string ticket_form(std::string_view user, std::string_view pass) {
  return "user=" + percent_encode(user, PercentKeep::unreserved) +
         "&pass=" + percent_encode(pass, PercentKeep::unreserved);
}

std::string ticket_jump_address(std::string_view host, std::string_view ticket) {
  return at(host, "/jump.asp?ticket=") + percent_encode(ticket, PercentKeep::unreserved);
}

std::string send_post_address(std::string_view host) { return at(host, "/send.php"); }
std::string register_address(std::string_view host) { return at(host, "/register.php"); }
// The empty path leaves no trailing slash.
std::string home_address(std::string_view host) { return at(host, ""); }
std::string my_threads_address(std::string_view host) { return at(host, "/my.php?item=threads"); }
std::string change_password_address(std::string_view host) {
  return at(host, "/memcp.php?action=profile&typeid=1");
}

}  // namespace vantorel::community
