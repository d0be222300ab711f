// libsodium must be initialised once before its first use.
#pragma once

#include <stdexcept>

namespace vantorel {

// The encryption library cannot start.
class SodiumError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Initialises libsodium on the first call; throws SodiumError when it cannot.
void ensure_sodium();

}  // namespace vantorel
