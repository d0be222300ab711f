/*
 * Builds complete HTTP requests as strings and opens no connection itself; a test hands the result
 * to send_raw or a RawConnection. The program's GET requests go through program_get, which fixes
 * the order of their header lines, while the POST builders need their finished body first, because
 * its length stands in the headers. A forum post takes three steps: share_fields gives the fields,
 * post_body encodes them and send_post_request puts the headers in front.
 */
#include "site/support/program_requests.h"

#include "text/bytes.h"

namespace vantorel::site_test {
namespace {

// These lines lack the blank line that ends the headers, so each builder appends one more "\r\n"
// after them.
constexpr std::string_view kProgramHeaders =
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// The target goes into the request line untouched, so callers encode values beforehand; a blank in
// one would split the line.
std::string program_get(const std::string& host, std::string_view target) {
  std::string request = "GET ";
  request.append(target);
  request += " HTTP/1.1\r\nContent-Type: text/html\r\nHost: " + host + "\r\n";
  request.append(kProgramHeaders);
  request += "\r\n";
  return request;
}

}  // namespace

std::string signin_request(const std::string& host, std::string_view user, std::string_view pass,
                           std::string_view softname) {
  return signin_request_with_query(
      host, "user=" + percent_encode(user, PercentKeep::unreserved) +
                "&pass=" + percent_encode(pass, PercentKeep::unreserved) +
                "&softname=" + percent_encode(softname, PercentKeep::unreserved));
}

// Nothing is encoded here, which lets a test leave out, repeat or damage a parameter.
std::string signin_request_with_query(const std::string& host, std::string_view query) {
  return program_get(host, "/click_user.asp?" + std::string(query));
}

std::string jump_request(const std::string& host, std::string_view user, std::string_view pass) {
  return program_get(host, "/jump.asp?user=" + percent_encode(user, PercentKeep::unreserved) +
                               "&pass=" + percent_encode(pass, PercentKeep::unreserved));
}

std::string ticket_request(const std::string& host, std::string_view user, std::string_view pass) {
  // Built before the headers because Content-Length counts the encoded bytes: user "bob" with pass
  // "x" gives "user=bob&pass=x", so 15.
  const std::string body = "user=" + percent_encode(user, PercentKeep::unreserved) +
                           "&pass=" + percent_encode(pass, PercentKeep::unreserved);
  std::string request = "POST /ticket.asp HTTP/1.1\r\nHost: " + host +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\n";
  request.append(kProgramHeaders);
  request += "\r\n" + body;
  return request;
}

// An "&" in the ticket starts a further parameter; the ticket tests use this to slip a user and
// pass in beside it.
std::string ticket_jump_request(const std::string& host, std::string_view ticket) {
  return program_get(host, "/jump.asp?ticket=" + std::string(ticket));
}

std::string post_value_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // GBK bytes lie above 0x7F and would be negative where char is signed, making the shift below
    // index before kDigits. As unsigned, 0xD5 gives digits 13 and 5, so "%D5".
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      out += '+';
    } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out += c;
    } else {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0F];
    }
  }
  return out;
}

std::string post_body(const Fields& fields) {
  std::string body;
  // Names are not encoded, so they must be plain ASCII words. The single field fid=19 gives
  // "fid=19&", and an empty list gives an empty body.
  for (const auto& [name, value] : fields) body += name + "=" + post_value_encode(value) + "&";
  return body;
}

Fields share_fields(std::string_view username, std::string_view subject, std::string_view message) {
  return {{"action", "newthread"},
          {"username", std::string(username)},
          {"subject", std::string(subject)},
          {"message", std::string(message)},
          {"fid", "19"}};
}

std::string send_post_request(std::string_view body) {
  std::string request =
      "POST /send.php HTTP/1.0\r\n"
      "Connection: keep-alive\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nHost: 127.0.0.1\r\n";
  request.append(kProgramHeaders);
  request += "\r\n";
  request.append(body);
  return request;
}

std::string get_request(const std::string& host, std::string_view target, std::string_view cookie) {
  std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!cookie.empty()) request += "Cookie: " + std::string(cookie) + "\r\n";
  // Asking the site to close lets read_reply find the end of a reply that has no Content-Length.
  request += "Connection: close\r\n\r\n";
  return request;
}

std::string form_post_request(const std::string& host, std::string_view target,
                              std::string_view body, std::string_view cookie) {
  std::string request = "POST " + std::string(target) + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (!cookie.empty()) request += "Cookie: " + std::string(cookie) + "\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  request.append(body);
  return request;
}

}  // namespace vantorel::site_test
