/*
 * Checks credential key storage at two levels. The file tests run against a real temporary folder:
 * they keep a key, find it again, and look at the modes, size and kind of what is on disk,
 * including states in which a key must be refused. The later tests put scripted in-memory sources
 * behind the key chooser, so that which source is asked to keep a key, and which keys are offered
 * for reading, can be seen without touching the disk. One table of environment values covers the
 * default folder between the two.
 */
#include "account/core/credential_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using Status = KeyAnswer::Status;

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask keeps
// the set-id and sticky bits too, so a match with 0700 also proves those are clear.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(KeyFile, KeepsAKeyForTheUserOnlyAndFindsItAgain) {
  TempDir dir;
  // None of the three levels exists yet, so keeping the key has to create each of them, and each
  // is checked for 0700 below.
  const std::filesystem::path folder = dir.path() / "data" / "deeper" / "vantorel";
  KeyFile file(folder);
  EXPECT_EQ(file.find().status, Status::absent);

  const CredentialKey key = new_credential_key();
  const KeyAnswer kept = file.keep(key);
  ASSERT_EQ(kept.status, Status::found) << kept.problem;
  EXPECT_EQ(kept.key, key);
  EXPECT_EQ(file.path(), folder / "credential.key");
  EXPECT_EQ(mode_of(file.path()), 0600u);
  EXPECT_EQ(std::filesystem::file_size(file.path()), key.size());
  for (const auto& made : {dir.path() / "data", dir.path() / "data" / "deeper", folder}) {
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  // A fresh object on the same folder, so the key has to come from the disk and not from the first
  // object's memory.
  EXPECT_EQ(KeyFile(folder).find().key, key);
}

TEST(KeyFile, NeverReplacesAKeptKey) {
  TempDir dir;
  KeyFile file(dir.path() / "vantorel");
  const CredentialKey first = new_credential_key();
  ASSERT_EQ(file.keep(first).status, Status::found);
  // Keeping over a stored key still answers found, but with the stored key: a caller must go on
  // with the key in the answer, not the one it passed in.
  const KeyAnswer again = file.keep(new_credential_key());
  EXPECT_EQ(again.status, Status::found);
  EXPECT_EQ(again.key, first);
}

TEST(KeyFile, TightensAFolderOthersCouldEnter) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "vantorel";
  std::filesystem::create_directory(folder);
  // Set explicitly because the mode of a newly created folder depends on the umask.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(KeyFile(folder).keep(new_credential_key()).status, Status::found);
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(KeyFile, RefusesAKeyOthersCouldReadOrThatIsNoKey) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "vantorel";
  KeyFile file(folder);
  ASSERT_EQ(file.keep(new_credential_key()).status, Status::found);

  ASSERT_EQ(::chmod(file.path().c_str(), 0644), 0);
  KeyAnswer answer = file.find();
  EXPECT_EQ(answer.status, Status::unavailable);
  EXPECT_NE(answer.problem.find("credential.key"), std::string::npos) << answer.problem;

  // The mode is put right again so that the extra byte, which makes the file one longer than a
  // key, is the only thing left to refuse.
  ASSERT_EQ(::chmod(file.path().c_str(), 0600), 0);
  std::ofstream(file.path(), std::ios::binary | std::ios::app) << "x";
  EXPECT_EQ(file.find().status, Status::unavailable);

  std::filesystem::remove(file.path());
  // The link's target is never created, yet the answer must be unavailable and not absent.
  std::filesystem::create_symlink(dir.path() / "anything", file.path());
  EXPECT_EQ(file.find().status, Status::unavailable);
}

TEST(KeyFile, DefaultFolderFollowsXdgDataHome) {
  struct Case {
    const char* data_home;
    const char* home;
    const char* folder;
  };
  // Only an absolute data home is used; an empty or relative one falls back to .local/share under
  // the home folder.
  const Case cases[] = {
      {"/data/home", "/home/u", "/data/home/vantorel"},
      {nullptr, "/home/u", "/home/u/.local/share/vantorel"},
      {"", "/home/u", "/home/u/.local/share/vantorel"},
      {"relative/path", "/home/u", "/home/u/.local/share/vantorel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(KeyFile::default_folder(), std::filesystem::path(c.folder));
  }
}

// A key source whose answers the test sets.
class FakeSource : public KeySource {
 public:
  // A source made with the found status must be given a key, since find dereferences it.
  explicit FakeSource(Status status, std::optional<CredentialKey> key = std::nullopt)
      : status_(status), key_(key) {}
  KeyAnswer find() override {
    KeyAnswer answer;
    answer.status = status_;
    if (status_ == Status::found) answer.key = *key_;
    if (status_ == Status::unavailable) answer.problem = "fake store is away";
    return answer;
  }
  // Counts the call even when the source is unavailable. Otherwise it replaces whatever key is
  // held, unlike the key file.
  KeyAnswer keep(const CredentialKey& key) override {
    ++keeps;
    if (status_ == Status::unavailable) return find();
    status_ = Status::found;
    key_ = key;
    return find();
  }
  int keeps = 0;

 private:
  Status status_;
  std::optional<CredentialKey> key_;
};

TEST(CredentialKeys, WritesWithTheFirstSourceThatAnswers) {
  const CredentialKey stored = new_credential_key();
  auto away = std::make_unique<FakeSource>(Status::unavailable);
  auto holder = std::make_unique<FakeSource>(Status::found, stored);
  // Taken before the move empties the owning pointer, so the count can still be read afterwards.
  FakeSource* away_raw = away.get();
  std::vector<std::unique_ptr<KeySource>> sources;
  sources.push_back(std::move(away));
  sources.push_back(std::move(holder));
  CredentialKeys keys(std::move(sources));
  EXPECT_EQ(keys.for_writing(), stored);
  EXPECT_EQ(away_raw->keeps, 0);
}

TEST(CredentialKeys, MakesAndKeepsAKeyWhereNoneIsStored) {
  auto empty = std::make_unique<FakeSource>(Status::absent);
  auto later = std::make_unique<FakeSource>(Status::absent);
  FakeSource* empty_raw = empty.get();
  FakeSource* later_raw = later.get();
  std::vector<std::unique_ptr<KeySource>> sources;
  sources.push_back(std::move(empty));
  sources.push_back(std::move(later));
  CredentialKeys keys(std::move(sources));
  const CredentialKey made = keys.for_writing();
  EXPECT_EQ(empty_raw->keeps, 1);
  EXPECT_EQ(later_raw->keeps, 0);
  // The first source now answers found, so the second call returns the same key instead of making
  // another.
  EXPECT_EQ(keys.for_writing(), made);
  EXPECT_EQ(keys.for_reading(), std::vector<CredentialKey>{made});
}

TEST(CredentialKeys, NoSourceThatAnswersIsAnError) {
  std::vector<std::unique_ptr<KeySource>> sources;
  sources.push_back(std::make_unique<FakeSource>(Status::unavailable));
  CredentialKeys keys(std::move(sources));
  try {
    keys.for_writing();
    // Reached only when nothing was thrown; without it a silent return would pass.
    ADD_FAILURE() << "no error";
  } catch (const CredentialKeyError& e) {
    EXPECT_NE(std::string(e.what()).find("fake store is away"), std::string::npos) << e.what();
  }
  // Reading gives an empty list where writing throws.
  EXPECT_TRUE(keys.for_reading().empty());
}

TEST(CredentialKeys, ReadsWithEveryKeyThatIsFound) {
  const CredentialKey a = new_credential_key();
  const CredentialKey b = new_credential_key();
  std::vector<std::unique_ptr<KeySource>> sources;
  sources.push_back(std::make_unique<FakeSource>(Status::found, a));
  sources.push_back(std::make_unique<FakeSource>(Status::unavailable));
  sources.push_back(std::make_unique<FakeSource>(Status::absent));
  sources.push_back(std::make_unique<FakeSource>(Status::found, b));
  CredentialKeys keys(std::move(sources));
  // Sources without a key are skipped without ending the search, and the keys keep the order of
  // their sources.
  EXPECT_EQ(keys.for_reading(), (std::vector<CredentialKey>{a, b}));
}

}  // namespace
}  // namespace vantorel
