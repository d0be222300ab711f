/*
 * Checks two ways of making folders by the modes they leave on disk and the problem they return,
 * where nullopt means success. make_private_folder also tightens a last folder that is already
 * there to 0700, while make_missing_folders leaves existing modes alone. Modes are set with chmod
 * beforehand, so the results do not hang on the umask.
 */
#include "app/core/xdg_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace vantorel {
namespace {

using Path = std::filesystem::path;

// lstat looks at the path itself and does not follow a link. The mask 07777 keeps the sticky bit,
// without which 01777 would read as 0777.
mode_t mode_of(const Path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(PrivateFolder, MissingPartsAreMadeForTheUserAloneAndTheFolderIsTightened) {
  const testing::TempDir temp;
  const Path top = temp.path();
  // An open mode on the top folder lets the later check show that an existing parent is not
  // tightened.
  ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
  EXPECT_EQ(make_private_folder(top / "a/b/c"), std::nullopt);
  for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(top / made), 0700u) << made;
  EXPECT_EQ(mode_of(top), 0755u);

  // Already there and open to others: only the folder itself is tightened.
  std::filesystem::create_directories(top / "x/y");
  for (const char* there : {"x", "x/y"}) ASSERT_EQ(::chmod((top / there).c_str(), 0755), 0);
  EXPECT_EQ(make_private_folder(top / "x/y"), std::nullopt);
  EXPECT_EQ(mode_of(top / "x"), 0755u);
  EXPECT_EQ(mode_of(top / "x/y"), 0700u);
}

TEST(PrivateFolder, WhatStandsInTheWayIsTheProblem) {
  struct Case {
    const char* name;
    std::function<void(const Path& top)> before;
    std::string folder;   // under top
    std::string problem;  // after "'<top>/"
  };
  const Case cases[] = {
      {"a file in its place", [](const Path& top) { std::ofstream(top / "c") << "x"; }, "c",
       "c': not a folder of this user"},
      {"a link to a folder in its place",
       [](const Path& top) {
         std::filesystem::create_directory(top / "real");
         std::filesystem::create_directory_symlink(top / "real", top / "c");
       },
       "c", "c': not a folder of this user"},
      {"a file where a parent should be", [](const Path& top) { std::ofstream(top / "a") << "x"; },
       "a/c", "a/c': Not a directory"},
  };
  for (const Case& c : cases) {
    const testing::TempDir temp;
    c.before(temp.path());
    // The whole text must match: for the folder a/c it is '<top>/a/c': Not a directory, with the
    // path in quotes.
    EXPECT_EQ(make_private_folder(temp.path() / c.folder),
              "'" + temp.path().string() + "/" + c.problem)
        << c.name;
  }
}

// A folder the user names: only its missing parts are made (0700); those already there keep
// their mode, a shared 1777 folder above all; an empty path is the current folder.
TEST(MissingFolders, OnlyMissingPartsAreMadeAndNoModeChanges) {
  const testing::TempDir temp;
  const Path top = temp.path();
  std::filesystem::create_directories(top / "shared/open");
  ASSERT_EQ(::chmod((top / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::chmod((top / "shared/open").c_str(), 0755), 0);
  EXPECT_EQ(make_missing_folders(top / "shared/open/new/sub"), std::nullopt);
  EXPECT_EQ(mode_of(top / "shared"), 01777u);
  EXPECT_EQ(mode_of(top / "shared/open"), 0755u);
  for (const char* made : {"shared/open/new", "shared/open/new/sub"})
    EXPECT_EQ(mode_of(top / made), 0700u) << made;
  EXPECT_EQ(make_missing_folders(""), std::nullopt);
  // A file in the last place is a problem too, but worded differently from make_private_folder's
  // "not a folder of this user".
  std::ofstream(top / "file") << "x";
  EXPECT_EQ(make_missing_folders(top / "file"),
            "'" + (top / "file").string() + "': Not a directory");
  // The message names the whole path asked for, not the file that blocks it.
  EXPECT_EQ(make_missing_folders(top / "file/c"),
            "'" + (top / "file/c").string() + "': Not a directory");
}

}  // namespace
}  // namespace vantorel
