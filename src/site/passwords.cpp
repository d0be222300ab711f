#include "site/passwords.h"

#include "site/hash_worker.h"

#include <sodium.h>

#include <semaphore>
#include <stdexcept>

namespace vantorel::site {
namespace {

// Each hashing takes the interactive memory limit (64 MiB); at most this many run at once so
// that a burst of sign-ins cannot exhaust memory.
std::counting_semaphore<4>& hashing_slots() {
  static std::counting_semaphore<4> slots(4);
  return slots;
}

struct Slot {
  Slot() { hashing_slots().acquire(); }
  ~Slot() { hashing_slots().release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

// A hash with the same parameters as real ones, of a random password that was thrown away:
// checking against it costs what a real check costs.
const std::string& dummy_hash() {
  static const std::string hash =
      "$argon2id$v=19$m=65536,t=2,p=1$sWqTzzWWL1GTwXyMxkXDbA$"
      "p/2/oaAnd13obYCvRkr09V3qLnlKzmmQD+h1nvemZeE";
  return hash;
}

}  // namespace

std::string hash_password(std::string_view password) {
  if (HashWorker* worker = HashWorker::for_this_thread()) return worker->hash(password);
  char out[crypto_pwhash_STRBYTES];
  Slot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  if (HashWorker* worker = HashWorker::for_this_thread()) return worker->verify(hash, password);
  Slot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verify_against_nothing(std::string_view password) { verify_password(dummy_hash(), password); }

}  // namespace vantorel::site
