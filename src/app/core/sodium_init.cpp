/*
 * Runs sodium_init once and remembers the outcome, so after a failure every later call throws too.
 */
#include "app/core/sodium_init.h"

#include <sodium.h>

#include <stdexcept>

namespace vantorel {

void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw SodiumError("The encryption library cannot start");
}

}  // namespace vantorel
