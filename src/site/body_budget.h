// The request bodies that all connections together may hold while they arrive: a body that
// would exceed it is turned away (503) instead of read, so that many slow bodies cannot take
// the memory. Kept on the connection thread only.
#pragma once

#include <cstddef>

namespace vantorel::site {

class BodyBudget {
 public:
  explicit BodyBudget(std::size_t bytes) : left_(bytes) {}

  // False, taking nothing, when fewer than `bytes` are left.
  bool take(std::size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }
  void give_back(std::size_t bytes) { left_ += bytes; }

 private:
  std::size_t left_;
};

}  // namespace vantorel::site
