/*
 * Checks how a password becomes one line of text and back. protect_password seals it under a key
 * and writes "v1:" followed by base64 with the nonce in front; unprotect_password gives nothing
 * unless that key opens the line. reveal_password tries a list of keys and, if none fits, returns
 * the line itself as a plain password. Hence a damaged line raises no error and comes back
 * unchanged.
 */
#include "account/core/password_protection.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace vantorel {
namespace {

std::string base64(const std::string& bytes) {
  // The length macro counts the closing zero, so three bytes need 5 characters of room. Base64
  // text holds no zero itself, and cutting at the first one leaves 4.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::string unbase64(std::string_view text) {
  // Decoded bytes are fewer than the characters they came from, so the text's size is room enough.
  std::string bytes(text.size(), '\0');
  std::size_t size = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  bytes.resize(size);
  return bytes;
}

TEST(PasswordProtection, RoundTripsAnyPassword) {
  const CredentialKey key = new_credential_key();
  // The last password is built with its length, as the zero byte would otherwise end it after "a".
  for (const std::string& password :
       {std::string(), std::string("secret"), gbk("密码 & #1"), std::string("a\0b", 3)}) {
    const std::string line = protect_password(password, key);
    EXPECT_TRUE(line.starts_with("v1:")) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // An empty string is found in any text, so the empty password is replaced by a byte that
    // base64 cannot contain.
    EXPECT_EQ(line.find(password.empty() ? "\x01" : password), std::string::npos);
    EXPECT_EQ(unprotect_password(line, key), password);
    EXPECT_EQ(reveal_password(line, {key}), password);
  }
}

TEST(PasswordProtection, EverySaveTakesAFreshNonce) {
  const CredentialKey key = new_credential_key();
  const std::string first = protect_password("secret", key);
  const std::string second = protect_password("secret", key);
  EXPECT_NE(first, second);
  EXPECT_NE(unbase64(first.substr(3)).substr(0, crypto_secretbox_NONCEBYTES),
            unbase64(second.substr(3)).substr(0, crypto_secretbox_NONCEBYTES));
}

TEST(PasswordProtection, AnyChangedByteIsRefused) {
  const CredentialKey key = new_credential_key();
  const std::string line = protect_password("secret", key);
  const std::string sealed = unbase64(line.substr(3));
  // Flips one bit in each byte in turn, the nonce included.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string tampered = sealed;
    tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
    const std::string changed = "v1:" + base64(tampered);
    EXPECT_EQ(unprotect_password(changed, key), std::nullopt) << "byte " << i;
    // Refused, the line counts as a plain password of the earlier form.
    EXPECT_EQ(reveal_password(changed, {key}), changed);
  }
  // Four characters less is still whole base64, so the refusal must come from the sealed content
  // and not from decoding.
  EXPECT_EQ(unprotect_password(line.substr(0, line.size() - 4), key), std::nullopt);
}

TEST(PasswordProtection, AnotherUsersKeyFallsBackToThePlainForm) {
  const CredentialKey mine = new_credential_key();
  const CredentialKey theirs = new_credential_key();
  const std::string line = protect_password("secret", theirs);
  EXPECT_EQ(unprotect_password(line, mine), std::nullopt);
  EXPECT_EQ(reveal_password(line, {mine}), line);
  EXPECT_EQ(reveal_password(line, {}), line);
  // The first key that opens it wins.
  EXPECT_EQ(reveal_password(line, {mine, theirs}), "secret");
}

TEST(PasswordProtection, PlainAndMalformedLinesAreTakenAsTheyAre) {
  const CredentialKey key = new_credential_key();
  // "QUJD" decodes to the three bytes "ABC", too short to hold a nonce; with "v2:" the prefix is
  // already wrong.
  for (const std::string& line :
       {std::string("secret"), gbk("明文密码"), std::string(""), std::string("v1:"),
        std::string("v1:not base64!"), std::string("v1:QUJD"), std::string("v2:") + "QUJD"}) {
    EXPECT_EQ(unprotect_password(line, key), std::nullopt) << line;
    EXPECT_EQ(reveal_password(line, {key}), line);
  }
}

}  // namespace
}  // namespace vantorel
