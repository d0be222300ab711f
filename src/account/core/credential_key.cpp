/*
 * Finds, creates and stores the secretbox key, and chooses among several stores of it. for_writing
 * walks the sources in order and stops at the first that ends up with a key, while for_reading
 * collects from all of them, so a password sealed under a later source's key can still be opened.
 * Problems travel as KeyAnswer values until for_writing has run out of sources and throws.
 */
#include "account/core/credential_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/data_folder.h"
#include "app/core/sodium_init.h"
#include "app/core/xdg_folder.h"

namespace vantorel {
namespace {

constexpr char kKeyFileName[] = "credential.key";

KeyAnswer unavailable(std::string problem) {
  KeyAnswer answer;
  answer.status = KeyAnswer::Status::unavailable;
  answer.problem = std::move(problem);
  return answer;
}

KeyAnswer found(const CredentialKey& key) {
  KeyAnswer answer;
  answer.status = KeyAnswer::Status::found;
  answer.key = key;
  return answer;
}

}  // namespace

CredentialKey new_credential_key() {
  ensure_sodium();
  CredentialKey key;
  crypto_secretbox_keygen(key.data());
  return key;
}

KeyFile::KeyFile(std::filesystem::path folder)
    : folder_(std::move(folder)), path_(folder_ / kKeyFileName) {}

std::filesystem::path KeyFile::default_folder() { return data_folder(); }

KeyAnswer KeyFile::find() {
  // O_NOFOLLOW makes the open fail when the key file's name is a symbolic link, which is then
  // reported as unavailable.
  const UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // ENOENT also covers a missing folder, which keep creates. Other failures must not look like
    // absent, because for_writing answers that status with a new key.
    if (errno == ENOENT) return KeyAnswer{KeyAnswer::Status::absent, {}, {}};
    return unavailable(file_error_text(path_.native(), errno));
  }
  struct stat st {};
  KeyAnswer answer;
  // Checks the open descriptor, not the path, so the checks hold for the very file that is read
  // even if the name is replaced meanwhile. Mode 0600 & 077 is 0 and passes; 0640 & 077 is 040 and
  // is refused.
  if (::fstat(fd.get(), &st) != 0) {
    answer = unavailable(file_error_text(path_.native(), errno));
  } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    // A key that others could have read protects nothing.
    answer = unavailable(file_error_text(path_.native(), "not a file of this user only"));
  } else {
    // One byte more than a key, to tell a longer file from a key.
    unsigned char bytes[crypto_secretbox_KEYBYTES + 1];
    const ssize_t n = ::read(fd.get(), bytes, sizeof bytes);
    // With a 32-byte key the buffer has 33 bytes: a longer file reads 33, a shorter one less, a
    // failed read gives -1, and none of these equals 32.
    if (n == static_cast<ssize_t>(crypto_secretbox_KEYBYTES)) {
      CredentialKey key;
      std::copy(bytes, bytes + key.size(), key.begin());
      sodium_memzero(bytes, sizeof bytes);
      answer = found(key);
    } else {
      answer = unavailable(file_error_text(path_.native(), "does not hold a key"));
    }
  }
  return answer;
}

KeyAnswer KeyFile::keep(const CredentialKey& key) {
  if (const auto problem = make_private_folder(folder_)) return unavailable(*problem);
  // Written whole into a new file, then linked into place: the key file is never seen half
  // written, and a key another run kept meanwhile is never replaced.
  try {
    write_file_atomically(path_.string(), {reinterpret_cast<const char*>(key.data()), key.size()},
                          AtomicWrite{.new_file_mode = 0600, .keep_existing = true});
  } catch (const FileError& e) {
    return unavailable(file_error_text(path_.native(), e.error()));
  }
  // Reads the file back instead of returning `key`: when another run's key was already there, that
  // is the one to encrypt with.
  return find();
}

CredentialKeys::CredentialKeys(std::vector<std::unique_ptr<KeySource>> sources)
    : sources_(std::move(sources)) {}

std::vector<CredentialKey> CredentialKeys::for_reading() {
  std::vector<CredentialKey> keys;
  for (const auto& source : sources_) {
    const KeyAnswer answer = source->find();
    if (answer.status == KeyAnswer::Status::found) keys.push_back(answer.key);
  }
  return keys;
}

CredentialKey CredentialKeys::for_writing() {
  std::string problems;
  for (const auto& source : sources_) {
    KeyAnswer answer = source->find();
    // keep's answer replaces the absent one, so a source that cannot store the key falls through
    // to the next with its problem noted.
    if (answer.status == KeyAnswer::Status::absent) answer = source->keep(new_credential_key());
    if (answer.status == KeyAnswer::Status::found) return answer.key;
    if (!problems.empty()) problems += "; ";
    problems += answer.problem;
  }
  throw CredentialKeyError("Cannot keep the key that protects the password. " + problems);
}

}  // namespace vantorel
