// A file that is no table the export writes, or one past the readers' bounds: what is wrong
// with it, in English.
#pragma once

#include <stdexcept>

namespace vantorel {

class TableReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantorel
