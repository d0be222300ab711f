/*
 * Draws random tokens and derives digests with libsodium; both leave through to_hex at two
 * characters a byte, so a 32-byte digest becomes 64. The only state kept between calls is the key
 * inside visitor_form_token.
 */
#include "site/tokens.h"

#include <sodium.h>

#include <vector>

namespace vantorel::site {
namespace {

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a closing NUL and needs room for it: 32 bytes take 65 characters,
  // and pop_back drops the last.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  return to_hex(buffer.data(), buffer.size());
}

std::string token_digest(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return to_hex(digest, sizeof digest);
}

std::string visitor_form_token(std::string_view session_token) {
  struct Key {
    Key() { crypto_generichash_keygen(bytes); }
    unsigned char bytes[crypto_generichash_KEYBYTES];
  };
  // Drawn on the first call; static initialisation is guarded, so threads arriving together share
  // one key.
  static const Key key;
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest,
                     reinterpret_cast<const unsigned char*>(session_token.data()),
                     session_token.size(), key.bytes, sizeof key.bytes);
  return to_hex(digest, sizeof digest);
}

bool same_token(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vantorel::site
