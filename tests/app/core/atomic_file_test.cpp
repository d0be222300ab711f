#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace vantorel {
namespace {

using test_support::TempDir;

constexpr uid_t kNobody = 65534;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Root may write any file and any folder, so the permission rules are exercised by a user
// without that right: the nobody user in a child process when the tests run as root, the
// tests' own user otherwise. Returns the error text, or nothing when the write succeeded.
class PlainUser {
 public:
  PlainUser() : as_root_(::geteuid() == 0) {}
  uid_t uid() const { return as_root_ ? kNobody : ::geteuid(); }
  gid_t gid() const { return as_root_ ? kNobody : ::getegid(); }

  std::optional<std::string> write(const std::string& path, std::string_view bytes) const {
    auto act = [&]() -> std::optional<std::string> {
      try {
        write_file_atomically(path, bytes);
        return std::nullopt;
      } catch (const FileError& e) {
        return std::string(e.what());
      }
    };
    if (!as_root_) return act();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      int code = 3;
      if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) {
        const auto error = act();
        code = error ? 1 : 0;
        if (error) [[maybe_unused]]
          const auto n = ::write(pipe_fds[1], error->data(), error->size());
      }
      ::_exit(code);
    }
    ::close(pipe_fds[1]);
    std::string error;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      throw std::runtime_error("the child could not become the nobody user");
    }
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return error;
  }

 private:
  bool as_root_;
};

TEST(AtomicFile, PermissionRulesForAUserWithoutRootsRights) {
  struct Case {
    const char* name;
    bool folder_writable;
    std::optional<mode_t> old_mode;  // nothing: no file there yet
    bool written;                    // otherwise refused with "Permission denied"
    std::optional<mode_t> mode_after;
  };
  const Case cases[] = {
      {"new file in a writable folder", true, std::nullopt, true, std::nullopt},
      {"writable file is replaced and keeps its mode", true, 0640, true, 0640},
      {"file the user cannot write is refused", true, 0444, false, 0444},
      {"read-only folder, writable file: written in place", false, 0604, true, 0604},
      {"read-only folder, read-only file: refused", false, 0400, false, 0400},
      {"read-only folder, no file: refused", false, std::nullopt, false, std::nullopt},
  };
  TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const PlainUser user;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = temp.path() / std::to_string(n++);
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), user.uid(), user.gid()), 0);
    const std::string path = (folder / "out.csv").string();
    if (c.old_mode) {
      std::ofstream(path, std::ios::binary) << "old contents, longer than the new";
      ASSERT_EQ(::chown(path.c_str(), user.uid(), user.gid()), 0);
      ASSERT_EQ(::chmod(path.c_str(), *c.old_mode), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_writable ? 0755 : 0555), 0);

    const std::optional<std::string> error = user.write(path, "new\r\n");

    if (c.written) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(slurp(path), "new\r\n");
    } else {
      EXPECT_EQ(error, "Cannot create file \"" + path + "\". Permission denied");
      if (c.old_mode) {
        EXPECT_EQ(slurp(path), "old contents, longer than the new");
      }
    }
    if (c.mode_after) {
      EXPECT_EQ(stat_of(path).st_mode & 07777, *c.mode_after);
      EXPECT_EQ(stat_of(path).st_uid, user.uid());
    }
    // Nothing but the target is left in the folder.
    const std::set<std::string> expected =
        c.written || c.old_mode ? std::set<std::string>{"out.csv"} : std::set<std::string>{};
    EXPECT_EQ(names_in(folder), expected);
    ::chmod(folder.c_str(), 0755);
  }
}

TEST(AtomicFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file another owner";
  TempDir temp;
  const std::string path = temp / "out.txt";
  std::ofstream(path) << "old";
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  write_file_atomically(path, "new");
  EXPECT_EQ(slurp(path), "new");
  const struct stat st = stat_of(path);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(AtomicFile, ModesOfNewAndKeptFiles) {
  struct Case {
    const char* name;
    std::optional<mode_t> old_mode;
    AtomicWrite how;
    mode_t mode_after;
  };
  const Case cases[] = {
      {"new file gets the new-file mode", std::nullopt, {.new_file_mode = 0600}, 0600},
      {"old mode kept whole", 0751, {}, 0751},
      {"old mode kept within the mask",
       0644,
       {.new_file_mode = 0600, .kept_mode_mask = 0600},
       0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const std::string path = temp / "f";
    if (c.old_mode) {
      std::ofstream(path) << "old";
      ASSERT_EQ(::chmod(path.c_str(), *c.old_mode), 0);
    }
    EXPECT_TRUE(write_file_atomically(path, "new", c.how));
    EXPECT_EQ(slurp(path), "new");
    EXPECT_EQ(stat_of(path).st_mode & 07777, c.mode_after);
  }
}

TEST(AtomicFile, KeepExistingLeavesAFileThereAndCreatesAMissingOne) {
  TempDir temp;
  const std::string path = temp / "key";
  const AtomicWrite keep{.new_file_mode = 0600, .keep_existing = true};
  EXPECT_TRUE(write_file_atomically(path, "first", keep));
  EXPECT_FALSE(write_file_atomically(path, "second", keep));
  EXPECT_EQ(slurp(path), "first");
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"key"});
}

TEST(AtomicFile, ALinkInTheTargetsPlaceIsReplacedNotWrittenThrough) {
  TempDir temp;
  const std::string elsewhere = temp / "elsewhere";
  std::ofstream(elsewhere) << "untouched";
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0444), 0);
  const std::string path = temp / "out";
  std::filesystem::create_symlink(elsewhere, path);
  write_file_atomically(path, "new");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(slurp(elsewhere), "untouched");
}

TEST(AtomicFile, FailuresNameTheFileAndTheReason) {
  TempDir temp;
  const std::string plain = temp / "plain";
  std::ofstream(plain) << "old";
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"folder missing", temp / "missing/out", "No such file or directory"},
      {"path through a file", plain + "/out", "Not a directory"},
      {"target is a folder", temp.path().string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      write_file_atomically(c.path, "x");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + c.path + "\". " + c.reason)
          << c.name;
    }
  }
  EXPECT_EQ(slurp(plain), "old");
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"plain"});
}

TEST(ReadFile, TheWholeFileOrAnErrorNamingItAndTheReason) {
  TempDir temp;
  std::string big;  // more than one read's worth, every byte value
  for (int i = 0; i < 200'000; ++i) big.push_back(static_cast<char>(i % 256));
  std::ofstream(temp / "big", std::ios::binary) << big;
  std::ofstream(temp / "five") << "12345";
  std::ofstream(temp / "empty");
  constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
  struct Case {
    const char* name;
    std::string path;
    std::size_t max_bytes;
    std::string bytes;   // when read
    std::string reason;  // when refused
    int error;
  };
  const Case cases[] = {
      {"bytes as they are", temp / "big", kAny, big, "", 0},
      {"empty", temp / "empty", kAny, "", "", 0},
      {"as long as the limit", temp / "five", 5, "12345", "", 0},
      {"longer than the limit", temp / "five", 4, "", "File too large", EFBIG},
      {"missing", temp / "missing", kAny, "", "No such file or directory", ENOENT},
      {"a folder", temp.path().string(), kAny, "", "Is a directory", EISDIR},
  };
  for (const Case& c : cases) {
    try {
      const std::string bytes = read_file(c.path, c.max_bytes);
      EXPECT_EQ(c.error, 0) << c.name << ": read";
      EXPECT_TRUE(bytes == c.bytes) << c.name << ": " << bytes.size() << " bytes";
    } catch (const FileError& e) {
      EXPECT_EQ(e.error(), c.error) << c.name;
      EXPECT_EQ(std::string(e.what()), "'" + c.path + "': " + c.reason) << c.name;
    }
  }
}

TEST(ReadFile, AnOpenDescriptorIsReadToItsEndAndLeftOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd read_end(ends[0]);
  {
    const UniqueFd write_end(ends[1]);
    ASSERT_EQ(write_all(write_end.get(), std::string_view("piped\0bytes", 11)), 0);
  }
  EXPECT_EQ(read_file(read_end.get(), "-"), std::string("piped\0bytes", 11));
  EXPECT_NE(::fcntl(read_end.get(), F_GETFD), -1);

  TempDir temp;
  const UniqueFd folder(::open(temp.path().c_str(), O_RDONLY | O_CLOEXEC));
  try {
    read_file(folder.get(), "-");
    ADD_FAILURE() << "a folder was read";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "'-': Is a directory");
  }
}

}  // namespace
}  // namespace vantorel
