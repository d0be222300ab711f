// Password hashing with Argon2id (libsodium's crypto_pwhash_str). Passwords are the GBK bytes
// that the program and the browser send; only the hash string is ever stored.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::site {

// An Argon2id hash string of the password with a fresh salt.
std::string hash_password(std::string_view password);

// True when the password matches the stored hash string.
bool verify_password(const std::string& hash, std::string_view password);

// Spends the time of one verification without any account, so that an unknown account name
// takes as long to reject as a wrong password.
void verify_against_nothing(std::string_view password);

}  // namespace vantorel::site
