/*
 * Builds, writes, reads and parses the three-line credentials file. The bytes made by
 * credentials_text are what write_credentials_file stores and parse_credentials takes apart again.
 * A FileError from the file helpers is rethrown as this module's own types, so reading and writing
 * fail in the same way for callers.
 */
#include "account/core/credentials_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "text/bytes.h"

namespace vantorel {
namespace {

constexpr std::string_view kRememberedMark = "1";
constexpr std::size_t kMaxFileBytes = 1u << 20;

std::string quoted(const std::string& path) { return "\"" + path + "\""; }

[[noreturn]] void cannot_open(const std::string& path, int error) {
  const std::string text = "Cannot open file " + quoted(path) + ". " + std::strerror(error);
  // The missing type derives from CredentialsFileError, so a caller that treats it apart must
  // catch it first.
  if (error == ENOENT) throw CredentialsFileMissing(text, error);
  throw CredentialsFileError(text, error);
}

}  // namespace

std::string credentials_text(bool remember, std::string_view account,
                             std::string_view password_line) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out.append(text);
    out.append("\r\n");
  };
  if (remember) {
    line(account);
    line(password_line);
    line(kRememberedMark);
  } else {
    for (int i = 0; i < 3; ++i) line(kForgottenLine);
  }
  return out;
}

void write_credentials_file(const std::string& path, std::string_view text) {
  try {
    write_file_atomically(path, text, AtomicWrite{.new_file_mode = 0600, .kept_mode_mask = 0600});
  } catch (const FileError& e) {
    throw CredentialsFileError(e.what(), e.error(), e.path());
  }
}

StoredCredentials parse_credentials(std::string_view bytes, const std::string& path) {
  const std::vector<std::string_view> lines = split_lines(bytes);
  if (lines.size() < 3) {
    throw CredentialsFileError("File " + quoted(path) + " holds fewer than three lines.");
  }
  StoredCredentials stored;
  // The match is exact: "1 " or "01" gives the default result with empty strings, as the forgotten
  // form does. Lines after the third are ignored.
  if (lines[2] != kRememberedMark) return stored;
  stored.remembered = true;
  stored.account = std::string(lines[0]);
  stored.password_line = std::string(lines[1]);
  return stored;
}

StoredCredentials read_credentials_file(const std::string& path) {
  std::string bytes;
  try {
    bytes = read_file(path, kMaxFileBytes);
  } catch (const FileError& e) {
    cannot_open(path, e.error());
  }
  return parse_credentials(bytes, path);
}

}  // namespace vantorel
