/*
 * Checks the stored credentials at two levels: as text in memory, made by credentials_text and
 * taken apart by parse_credentials, and as a file on disk, where write_credentials_file and
 * read_credentials_file handle the same text. The text is three lines, the account, the password
 * line and a flag, and only a flag of exactly 1 makes the first two count. Helpers read raw bytes
 * and permission bits, so the writer is not judged by the reader alone.
 */
#include "account/core/credentials_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and keeps the permission, set-id
  // and sticky bits, so the result compares directly with a value such as 0600.
  return st.st_mode & 07777;
}

TEST(CredentialsText, ThreeLinesEachEndedByCrLf) {
  const std::string account = gbk("张三");
  EXPECT_EQ(credentials_text(true, account, "v1:AAAA"), account + "\r\nv1:AAAA\r\n1\r\n");
  EXPECT_EQ(credentials_text(true, "", "v1:AAAA"), "\r\nv1:AAAA\r\n1\r\n");
  // Without remembering, the account and password passed in must not appear in the text. The
  // placeholder still fills three lines, so parsing it gives a record that is not remembered
  // instead of the error for too few lines.
  EXPECT_EQ(credentials_text(false, account, "v1:AAAA"), "xxx\r\nxxx\r\nxxx\r\n");
}

TEST(ParseCredentials, OnlyAThirdLineOfExactlyOneCounts) {
  struct Case {
    const char* bytes;
    bool remembered;
    const char* account;
    const char* password_line;
  };
  // CR LF, LF alone and CR alone each end a line, and lines after the third are ignored. The flag
  // is compared whole: "1 " and "01" both fail, and then the account and password line come back
  // empty although the first two lines hold text.
  const Case cases[] = {
      {"alice\r\nsecret\r\n1\r\n", true, "alice", "secret"},
      {"alice\r\nsecret\r\n1", true, "alice", "secret"},  // no break after the last line
      {"alice\nsecret\n1\n", true, "alice", "secret"},
      {"alice\rsecret\r1\r", true, "alice", "secret"},
      {"\r\n\r\n1\r\n", true, "", ""},
      {"alice\r\nsecret\r\n1\r\nmore\r\n", true, "alice", "secret"},
      {"alice\r\nsecret\r\n1 \r\n", false, "", ""},
      {"alice\r\nsecret\r\n01\r\n", false, "", ""},
      {"alice\r\nsecret\r\n \r\n", false, "", ""},
      {"xxx\r\nxxx\r\nxxx\r\n", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const StoredCredentials stored = parse_credentials(c.bytes, "info.dat");
    EXPECT_EQ(stored.remembered, c.remembered);
    EXPECT_EQ(stored.account, c.account);
    EXPECT_EQ(stored.password_line, c.password_line);
  }
}

TEST(ParseCredentials, FewerThanThreeLinesIsAnError) {
  for (const char* bytes : {"", "alice\r\n", "alice\r\nsecret\r\n", "alice\r\nsecret"}) {
    SCOPED_TRACE(bytes);
    // The handler for the missing-file error stands first, because a handler for its base class
    // placed ahead of it would take it too.
    try {
      parse_credentials(bytes, "info.dat");
      ADD_FAILURE() << "no error";
    } catch (const CredentialsFileMissing&) {
      ADD_FAILURE() << "a short file is not a missing file";
    } catch (const CredentialsFileError& e) {
      EXPECT_NE(std::string(e.what()).find("info.dat"), std::string::npos) << e.what();
    }
  }
}

TEST(CredentialsFile, WritesForTheUserOnlyAndReadsBack) {
  TempDir dir;
  const std::string path = dir / "info.dat";
  write_credentials_file(path, credentials_text(true, gbk("李四"), "v1:QUJD"));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(slurp(path), gbk("李四") + "\r\nv1:QUJD\r\n1\r\n");
  const StoredCredentials stored = read_credentials_file(path);
  EXPECT_TRUE(stored.remembered);
  EXPECT_EQ(stored.account, gbk("李四"));
  EXPECT_EQ(stored.password_line, "v1:QUJD");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(CredentialsFile, ReplacesAnOpenerFileWholeAndTightensItsMode) {
  TempDir dir;
  const std::string path = dir / "info.dat";
  put(path, "old account\r\nold password in plain\r\n1\r\nand a long tail\r\n");
  // The wider mode is set explicitly, so the 0600 found afterwards must come from the write and
  // not from the umask in force when put made the file.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  write_credentials_file(path, credentials_text(false, "x", "y"));
  EXPECT_EQ(slurp(path), "xxx\r\nxxx\r\nxxx\r\n");
  EXPECT_EQ(mode_of(path), 0600u);
}

TEST(CredentialsFile, ReplacesALinkInsteadOfWritingThroughIt) {
  TempDir dir;
  const std::string target = dir / "elsewhere.txt";
  put(target, "untouched");
  const std::string path = dir / "info.dat";
  std::filesystem::create_symlink(target, path);
  write_credentials_file(path, credentials_text(false, "", ""));
  EXPECT_EQ(slurp(target), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(slurp(path), "xxx\r\nxxx\r\nxxx\r\n");
}

TEST(CredentialsFile, WriteFailureNamesTheFile) {
  TempDir dir;
  const std::string path = dir / "no such folder/info.dat";
  try {
    write_credentials_file(path, "xxx\r\nxxx\r\nxxx\r\n");
    ADD_FAILURE() << "no error";
  } catch (const CredentialsFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + path + "\". No such file or directory");
  }
}

TEST(CredentialsFile, MissingFileIsToldApartFromOtherReadErrors) {
  TempDir dir;
  EXPECT_THROW(read_credentials_file(dir / "info.dat"), CredentialsFileMissing);
  // A folder now holds the very name that was missing a moment ago, so the read has to fail for a
  // different reason and with a different type.
  std::filesystem::create_directory(dir.path() / "info.dat");
  try {
    read_credentials_file(dir / "info.dat");
    ADD_FAILURE() << "no error";
  } catch (const CredentialsFileMissing&) {
    ADD_FAILURE() << "a folder is not a missing file";
  } catch (const CredentialsFileError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vantorel
