#include "text/wipe.h"

#include <sodium.h>

namespace vantorel {

void wipe(std::string& secret) {
  // The whole buffer, not only the current text: a shorter text may sit over a longer one.
  secret.resize(secret.capacity());
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace vantorel
