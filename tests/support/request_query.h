// The keyword a crawl's request asks for, read back from its address for tests.
#pragma once

#include <cstddef>
#include <string>

#include "mining/core/myhttpget.h"
#include "text/gbk_codec.h"

namespace vantorel::testing {

// The keyword of a request, as UTF-8: a page's and the script form's wd are GBK, the JSON
// form's UTF-8.
inline std::string query_of(const Tmyhttpget& request) {
  if (request.url.find("wd=") == std::string::npos) return {};  // a home page
  const std::size_t at = request.url.find("wd=") + 3;
  const std::string encoded = request.url.substr(at, request.url.find('&', at) - at);
  std::string bytes;
  for (std::size_t i = 0; i + 3 <= encoded.size(); i += 3) {
    bytes.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
  }
  const bool utf8 = request.suggestion && request.url.find("/sugrec?") != std::string::npos;
  return utf8 ? bytes : gbk_to_utf8(bytes);
}

}  // namespace vantorel::testing
