// The protected form of the remembered password: authenticated encryption (secretbox) under
// the per-user key with a fresh nonce per save, written as one line of text: "v1:" followed
// by Base64 of nonce and sealed box.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/core/credential_key.h"

namespace vantorel {

inline constexpr std::string_view kProtectedPrefix = "v1:";

std::string protect_password(std::string_view password, const CredentialKey& key);

// The password, or nothing when the line is not of the protected form or does not open with
// this key (another user's key, a changed byte).
std::optional<std::string> unprotect_password(std::string_view line, const CredentialKey& key);

bool looks_protected(std::string_view line);

// The saved line turned back into the password by the first key that opens it; a line that no
// key opens is a plain password of the earlier form and is taken as it is.
std::string reveal_password(std::string_view line, const std::vector<CredentialKey>& keys);

}  // namespace vantorel
