#include "text/bytes.h"

#include <cstring>

namespace vantorel {

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty() || from >= hay.size()) return npos;
  const void* hit = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<const char*>(hit) - hay.data() : npos;
}

std::vector<std::string> splitstr(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  for (std::size_t hit; (hit = find_bytes(text, delimiter, start)) != npos;) {
    pieces.emplace_back(text.substr(start, hit - start));
    start = hit + delimiter.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string remove_all(std::string_view text, std::string_view what) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit; (hit = find_bytes(text, what, start)) != npos;) {
    out.append(text.substr(start, hit - start));
    start = hit + what.size();
  }
  out.append(text.substr(start));
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p != '\0') {
    const char* start = p;
    while (p < end && *p != '\0' && *p != '\r' && *p != '\n') ++p;
    lines.emplace_back(start, static_cast<std::size_t>(p - start));
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return lines;
}

}  // namespace vantorel

namespace vantorel {

std::string percent_encode(std::string_view bytes, PercentKeep keep) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    if (keep == PercentKeep::form && b == ' ') {
      out.push_back('+');
    } else if ((keep == PercentKeep::form && alnum) ||
               (keep == PercentKeep::unreserved &&
                (alnum || b == '-' || b == '.' || b == '_' || b == '~'))) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kDigits[b >> 4]);
      out.push_back(kDigits[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace vantorel
