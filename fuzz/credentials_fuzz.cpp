// Any "info.dat" bytes: parsed or refused as too short; the password line revealed with keys
// that do not open it, and unsealed. Sealing a line and opening it again gives it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "account/core/credentials_file.h"
#include "account/core/password_protection.h"
#include "fuzz_check.h"

namespace {

using namespace vantorel;

using vantorel::fuzz::check;

CredentialKey fixed_key(unsigned char fill) {
  CredentialKey key;
  key.fill(fill);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const CredentialKey key = fixed_key(7);
  static const CredentialKey other = fixed_key(9);

  // The whole input as a password line too, so that "v1:" lines are reached directly.
  std::vector<std::string_view> lines{bytes};
  StoredCredentials stored;
  try {
    stored = parse_credentials(bytes, "info.dat");
    if (stored.remembered) lines.push_back(stored.password_line);
  } catch (const CredentialsFileError&) {
  }
  for (const std::string_view line : lines) {
    // Opening would need a box sealed under the key, which the fuzzer cannot forge; a line
    // that no key opens is taken as a plain password.
    check(!unprotect_password(line, key).has_value());
    check(reveal_password(line, {key, other}) == line);
  }

  const std::string sealed = protect_password(bytes, key);
  check(looks_protected(sealed));
  check(unprotect_password(sealed, key) == std::string(bytes));
  check(!unprotect_password(sealed, other).has_value());
  return 0;
}
