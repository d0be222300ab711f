// A reply body collected up to a size: curl's write callback keeps one byte past `max` and then
// stops the transfer, so a reader can tell an over-long body from one that fits.
#pragma once

#include <cstddef>
#include <string>

namespace vantorel {

struct CappedBody {
  std::size_t max = 0;
  std::string bytes;
  bool over_cap = false;
};

// CURLOPT_WRITEFUNCTION for a CappedBody passed as CURLOPT_WRITEDATA.
std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* body);

}  // namespace vantorel
