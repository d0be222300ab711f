/*
 * Seals a password into one printable line and opens such a line again. The buffer holds the
 * nonce, then the MAC and ciphertext; unprotect_password takes the same layout apart and answers
 * nothing when a step fails.
 */
#include "account/core/password_protection.h"

#include "app/core/sodium_init.h"

namespace vantorel {
namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

}  // namespace

std::string protect_password(std::string_view password, const CredentialKey& key) {
  ensure_sodium();
  // An 8-byte password takes 24 + 16 + 8 = 48 bytes, which become 64 Base64 characters.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(),
                     '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                        nonce, key.data());
  std::string text(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(sealed.data()),
                    sealed.size(), kBase64);
  // The encoded length counts a terminating zero, 65 for 48 bytes; cutting there keeps that zero
  // out of the saved line.
  text.resize(text.find('\0'));
  return std::string(kProtectedPrefix) + text;
}

bool looks_protected(std::string_view line) { return line.starts_with(kProtectedPrefix); }

std::optional<std::string> unprotect_password(std::string_view line, const CredentialKey& key) {
  if (!looks_protected(line)) return std::nullopt;
  ensure_sodium();
  const std::string_view text = line.substr(kProtectedPrefix.size());
  // Base64 decodes to fewer bytes than it has characters, so the text's size is room enough.
  std::string sealed(text.size(), '\0');
  std::size_t sealed_size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), text.data(),
                        text.size(), nullptr, &sealed_size, nullptr, kBase64) != 0) {
    return std::nullopt;
  }
  // Guards the unsigned subtractions below, which would wrap on shorter input. Exactly 40 bytes is
  // an empty password.
  if (sealed_size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  const auto* box = nonce + crypto_secretbox_NONCEBYTES;
  const std::size_t box_size = sealed_size - crypto_secretbox_NONCEBYTES;
  std::string password(box_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), box, box_size,
                                 nonce, key.data()) != 0) {
    return std::nullopt;
  }
  return password;
}

std::string reveal_password(std::string_view line, const std::vector<CredentialKey>& keys) {
  // A wrong key fails the MAC check instead of yielding garbage, so trying keys in turn is sound.
  for (const CredentialKey& key : keys) {
    if (std::optional<std::string> password = unprotect_password(line, key)) return *password;
  }
  return std::string(line);
}

}  // namespace vantorel
