// Secrets in byte strings (a password, or an address or form body built from one) are wiped
// once used, so that no copy outlives its use in the program's memory.
#pragma once

#include <string>

namespace vantorel {

// Overwrites every byte the string holds, its spare capacity included, and empties it.
void wipe(std::string& secret);

// Wipes the string when the scope ends, on every way out.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  ~WipeOnExit() { wipe(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& secret_;
};

}  // namespace vantorel
