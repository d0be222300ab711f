// The credential key kept in the desktop's Secret Service (libsecret). Every call waits a
// bounded time: where no session bus exists, or no service answers in time, the store counts
// as unavailable and the key file takes its place.
#pragma once

#include <chrono>

#include "account/core/credential_key.h"

namespace vantorel {

class SecretServiceKey : public KeySource {
 public:
  explicit SecretServiceKey(std::chrono::milliseconds wait = std::chrono::seconds(10));

  KeyAnswer find() override;
  KeyAnswer keep(const CredentialKey& key) override;

 private:
  std::chrono::milliseconds wait_;
};

// True when a session bus can be reached without starting one: its address is in the
// environment, or the per-user bus socket exists.
bool session_bus_reachable();

}  // namespace vantorel
