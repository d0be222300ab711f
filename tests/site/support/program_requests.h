// The requests that Vantorel sends to the community site, built byte for byte in the forms
// the program uses: the sign-in and jump addresses with user and pass percent-encoded, and the
// forum post as an HTTP/1.0 form-encoded GBK body whose every field ends in "&".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::site_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

// GET /click_user.asp?user=…&pass=…&softname=… (HTTP/1.1, the program's header lines).
std::string signin_request(const std::string& host, std::string_view user, std::string_view pass,
                           std::string_view softname = "Quenfold");
// The same request line with a query written by the test as it stands.
std::string signin_request_with_query(const std::string& host, std::string_view query);
// GET /jump.asp?user=…&pass=…
std::string jump_request(const std::string& host, std::string_view user, std::string_view pass);
// POST /ticket.asp with the form body user=…&pass=… (HTTP/1.1, the program's header lines).
std::string ticket_request(const std::string& host, std::string_view user, std::string_view pass);
// GET /jump.asp?ticket=… with the ticket as it stands.
std::string ticket_jump_request(const std::string& host, std::string_view ticket);

// A value of the forum post: blank as "+", A-Z a-z 0-9 as they are, every other byte "%XX".
std::string post_value_encode(std::string_view bytes);
// name=encoded-value& for each field, in order (so the body ends in "&").
std::string post_body(const Fields& fields);
// The five fields of a share, in the program's order.
Fields share_fields(std::string_view username, std::string_view subject, std::string_view message);
// POST /send.php HTTP/1.0 with the program's header lines and the body.
std::string send_post_request(std::string_view body);

// A plain GET as a browser would send it, with an optional Cookie header.
std::string get_request(const std::string& host, std::string_view target,
                        std::string_view cookie = {});
// A form POST as a browser would send it.
std::string form_post_request(const std::string& host, std::string_view target,
                              std::string_view body, std::string_view cookie = {});

}  // namespace vantorel::site_test
