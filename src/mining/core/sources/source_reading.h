// What a keyword source read from an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct SourceReading {
  bool blocked = false;               // the service's verification page: nothing read
  std::vector<std::string> keywords;  // GBK, in the answer's order
  std::optional<std::string> count;   // the keyword's count, when the answer shows one
  std::int32_t dropped = 0;           // keywords past the answer's limit, left out
};

}  // namespace vantorel
