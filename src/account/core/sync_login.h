// The address that signs the browser in after the program has signed in ("同步登录"). A site
// that issues one-time tickets gets the ticket in the address, so the password never reaches
// the browser's address bar or history; a site that does not keeps the older address.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Posts the form body to an address and answers with the body of a 2xx reply, or nothing
// when the request failed.
using TicketPost =
    std::function<std::optional<std::string>(const std::string& url, const std::string& body)>;

// True for a reply that can be a ticket: 22 to 128 characters of A-Z a-z 0-9 "-" "_" (at
// least 128 bits as base64url; hexadecimal fits too). A page from a site that answers every
// address is none.
bool usable_ticket(std::string_view reply);

// Asks the site at `communityhost` for a ticket for the GBK account name and password, and
// answers with the jump address of that ticket; when no usable ticket comes back (no such
// address on the site, any failure), with the jump address of the name and password.
std::string sync_login_address(std::string_view communityhost, std::string_view user,
                               std::string_view pass, const TicketPost& post);

}  // namespace vantorel
