// The per-user key that protects the remembered password. It lives in the desktop's Secret
// Service when one answers, otherwise in a key file only the user can read:
// $XDG_DATA_HOME/vantorel/credential.key (mode 0600, in a 0700 folder).
#pragma once

#include <sodium.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {

using CredentialKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

class CredentialKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fresh random key.
CredentialKey new_credential_key();

struct KeyAnswer {
  enum class Status {
    found,        // `key` holds the stored (or just kept) key
    absent,       // the store answers but holds no key
    unavailable,  // the store does not answer or cannot be used; `problem` says why
  };
  Status status = Status::unavailable;
  CredentialKey key{};
  std::string problem;
};

// One place a key can be kept.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual KeyAnswer find() = 0;
  // Keeps `key` unless the store already holds one; answers with the key it holds afterwards.
  virtual KeyAnswer keep(const CredentialKey& key) = 0;
};

class KeyFile : public KeySource {
 public:
  explicit KeyFile(std::filesystem::path folder);

  // The program's data folder (app/core/data_folder.h).
  static std::filesystem::path default_folder();

  const std::filesystem::path& path() const { return path_; }

  KeyAnswer find() override;
  KeyAnswer keep(const CredentialKey& key) override;

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
};

// The key sources in order of preference.
class CredentialKeys {
 public:
  explicit CredentialKeys(std::vector<std::unique_ptr<KeySource>> sources);

  // Every key held by a source that answers, for opening a saved password.
  std::vector<CredentialKey> for_reading();
  // The key to protect a password with: the first answering source's key, made and kept there
  // when it has none. Throws CredentialKeyError when no source can keep one.
  CredentialKey for_writing();

 private:
  std::vector<std::unique_ptr<KeySource>> sources_;
};

}  // namespace vantorel
