// The remembered-credentials file "info.dat": three GBK lines, each ended by CR LF. Either the
// account name, the protected password and "1", or "xxx" three times. Only a third line of
// exactly "1" makes the file count as remembered credentials.
#pragma once

#include <string>
#include <string_view>

#include "app/core/atomic_file.h"

namespace vantorel {

class CredentialsFileError : public FileError {
 public:
  using FileError::FileError;
};

// The file does not exist: the first run, not an error the user needs to see.
class CredentialsFileMissing : public CredentialsFileError {
 public:
  using CredentialsFileError::CredentialsFileError;
};

inline constexpr std::string_view kCredentialsFileName = "info.dat";
inline constexpr std::string_view kForgottenLine = "xxx";

// The file's bytes: with `remember`, the account name, the password line and "1"; otherwise
// "xxx" three times.
std::string credentials_text(bool remember, std::string_view account,
                             std::string_view password_line);

// Replaces the file whole with `text` under the atomic writer's rules, readable by the user
// only: a new file gets mode 0600, an existing one keeps no more than its owner's read and
// write bits. Throws CredentialsFileError with the system's reason.
void write_credentials_file(const std::string& path, std::string_view text);

struct StoredCredentials {
  bool remembered = false;
  std::string account;        // line 1, when remembered
  std::string password_line;  // line 2, when remembered
};

// What the file's bytes say. Lines end at CR LF, CR or LF. Throws CredentialsFileError when
// there are fewer than three lines.
StoredCredentials parse_credentials(std::string_view bytes, const std::string& path);

// Reads and parses the file. Throws CredentialsFileMissing when it does not exist and
// CredentialsFileError when it cannot be read or is too short.
StoredCredentials read_credentials_file(const std::string& path);

}  // namespace vantorel
