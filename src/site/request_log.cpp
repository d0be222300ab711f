/*
 * Builds the log line of one request by appending fields with a single space between them. The
 * target is split into path and query first, because the path decides whether the query is written
 * out or replaced by "-".
 */
#include "site/request_log.h"

#include <array>
#include <string_view>

#include "site/form_decoding.h"
#include "site/time_text.h"

namespace vantorel::site {
namespace {

// Addresses whose queries hold only ids and page names.
constexpr std::array<std::string_view, 5> kQueryShown = {"/", "/thread.php", "/space.php",
                                                         "/my.php", "/memcp.php"};

std::string printable(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The space is encoded too, since it separates the fields. The cast keeps the index into
    // kDigits from going negative where char is signed: byte 0xC4 gives digits 12 and 4, hence
    // "%C4". A "%" already in the text stays as it is.
    if (b <= 0x20 || b >= 0x7F) {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string request_log_line(const Request& req, const Response& res) {
  const std::string_view path = path_of(req.target);
  std::string line = log_time_text(now_seconds());
  line += ' ';
  line += req.remote_addr.empty() ? "-" : req.remote_addr;
  line += ' ';
  line += printable(req.method);
  line += ' ';
  line += printable(path);
  const std::string_view query = query_of(req.target);
  if (!query.empty()) {
    bool shown = false;
    // The whole path must match, so the query of a newly added address stays hidden until the
    // address is listed.
    for (const std::string_view allowed : kQueryShown) shown = shown || path == allowed;
    line += '?';
    line += shown ? printable(query) : std::string("-");
  }
  line += ' ';
  line += std::to_string(res.status);
  line += ' ';
  line += std::to_string(res.body.size());
  return line;
}

}  // namespace vantorel::site
