// Any cookie list and request: the Cookie header is worked out without fault, from the jar's
// own bytes.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line is "host path", the rest the cookie list, one cookie a line.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t first_end = input.find('\n');
  const std::string_view request = input.substr(0, first_end);
  const std::size_t blank = request.find(' ');
  const std::string_view host = request.substr(0, blank);
  const std::string_view path =
      blank == std::string_view::npos ? std::string_view("/") : request.substr(blank + 1);
  std::vector<std::string> jar;
  if (first_end != std::string_view::npos) {
    std::string_view rest = input.substr(first_end + 1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      jar.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  const std::string header = vantorel::cookie_header(jar, host, path, std::time_t{1700000000});
  // Each pair is taken from one jar line (which also holds six tabs), plus "; " between pairs.
  std::size_t most = 0;
  for (const std::string& line : jar) most += line.size() + 2;
  if (header.size() > most) __builtin_trap();
  return 0;
}
