// A tagged search request: the address to fetch and what comes back with its page.
#pragma once

#include <cstdint>
#include <string>

namespace vantorel {

// The tag of a page that belongs to no row (the seed and the suffix expansion).
inline constexpr const char* kNoRowTag = "-1";

struct Tmyhttpget {
  std::string url;
  // "-1", or the decimal index of the requested row.
  std::string tagstr;
  // The crawl (counted up by each Start) during which the request was started.
  std::uint32_t generation = 0;
  // The serial of the requested row; 0 for "-1" requests.
  std::int32_t serial = 0;
};

}  // namespace vantorel
