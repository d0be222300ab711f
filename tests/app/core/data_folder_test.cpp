/*
 * Checks how the picture path is chosen and how the data folder is made, entered and refused,
 * against real folders in temporary places. XDG_DATA_HOME points the code under test into a
 * TempDir, and InFolder brings the process back to its earlier working directory, which
 * enter_data_folder changes for the whole process. The failing cases check the thrown FileError
 * and that the working directory stayed where it was.
 */
#include "app/core/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/core/atomic_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Runs in `folder` and goes back to where the test was.
class InFolder {
 public:
  // The old directory is read in the initializer, before the body changes it. Declared after a
  // TempDir, the object is destroyed first, so the process has left that folder before the TempDir
  // goes.
  explicit InFolder(const std::filesystem::path& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(HeaderPicturePath, TheWorkingDirectoryFirstThenTheInstalledCopy) {
  struct Case {
    const char* name;
    bool here;
    bool installed;
    bool expect_installed;
  };
  const Case cases[] = {
      {"both: the working directory's, as scripts/run.sh has it", true, true, false},
      {"only installed", false, true, true},
      {"neither: the usual name, reported missing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work, share;
    if (c.here) touch(work.path() / "pic/ad.jpg");
    if (c.installed) touch(share.path() / "pic/ad.jpg");
    const InFolder in(work.path());
    // The working directory's copy is expected as a relative path, the installed one as a full
    // path. With neither there, the relative path still comes back, though no such file exists.
    EXPECT_EQ(header_picture_path(share.path()),
              c.expect_installed ? (share.path() / "pic/ad.jpg").string() : "pic/ad.jpg");
  }
}

TEST(DataFolder, IsMadeForTheUserAloneAndBecomesTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::optional<mode_t> existing;  // the folder is there already with this mode
  };
  const Case cases[] = {{"made anew", std::nullopt}, {"there, open to others", 0755}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    const ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
    const std::filesystem::path folder = data.path() / "vantorel";
    if (c.existing) {
      // The mode create_directory gives depends on the umask; the chmod makes it exactly 0755, so
      // the 0700 expected below must come from enter_data_folder.
      std::filesystem::create_directory(folder);
      ::chmod(folder.c_str(), *c.existing);
    }
    const InFolder in(std::filesystem::temp_directory_path());
    enter_data_folder();
    EXPECT_EQ(std::filesystem::current_path(), folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(DataFolder, AFolderThatCannotBeMadeIsAnError) {
  TempDir data;
  touch(data.path() / "file");
  // XDG_DATA_HOME names a regular file, so no folder can be made beneath it.
  const ScopedEnv env("XDG_DATA_HOME", (data.path() / "file").c_str());
  const InFolder in(data.path());
  EXPECT_THROW(enter_data_folder(), FileError);
  EXPECT_EQ(std::filesystem::current_path(), data.path());
}

TEST(DataFolder, TheErrorNamesTheFolderAndWhyItCannotBeUsed) {
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& data);  // makes `data`/vantorel unusable
    const char* reason;
  };
  const Case cases[] = {
      {"a file in a parent's place",
       [](const std::filesystem::path& data) { touch(data / "parent"); }, "Not a directory"},
      {"a file in its place",
       [](const std::filesystem::path& data) { touch(data / "parent" / "vantorel"); },
       "not a folder of this user"},
      {"a link to a folder in its place",
       [](const std::filesystem::path& data) {
         std::filesystem::create_directories(data / "parent" / "elsewhere");
         // The relative target is resolved from the link's own folder, so it reaches
         // parent/elsewhere, a real folder: the refusal is for the link itself, not for a broken
         // target.
         std::filesystem::create_directory_symlink("elsewhere", data / "parent" / "vantorel");
       },
       "not a folder of this user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    c.prepare(data.path());
    const ScopedEnv env("XDG_DATA_HOME", (data.path() / "parent").c_str());
    const InFolder in(data.path());
    try {
      enter_data_folder();
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(text.starts_with("cannot make the data folder '")) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      // The path is the data folder's even in the first case, where its parent is what stands in
      // the way.
      EXPECT_EQ(e.path(), (data.path() / "parent" / "vantorel").native());
    }
    EXPECT_EQ(std::filesystem::current_path(), data.path());
  }
}

}  // namespace
}  // namespace vantorel
