// libsodium must be initialised once before its first use.
#pragma once

namespace vantorel {

// Initialises libsodium on the first call; throws std::runtime_error when it cannot.
void ensure_sodium();

}  // namespace vantorel
