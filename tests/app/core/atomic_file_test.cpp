/*
 * Checks that files are replaced whole or left as they were, both by write_file_atomically in one
 * call and by AtomicFileWriter piece by piece, and that check_writable gives the same verdict
 * beforehand. Most tests build a small folder, act on it, then compare the bytes, the mode and the
 * full list of names, so a leftover temporary file also fails them. PlainUser runs the actions
 * that depend on permissions or on a size limit, in a child process where needed, and brings the
 * error text back for comparison. The last tests cover read_file, by path and by open descriptor.
 */
#include "app/core/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace vantorel {
namespace {

using testing::TempDir;

// Used as both user and group id when a child gives up root's rights.
constexpr uid_t kNobody = 65534;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A set makes the comparison independent of the order in which the directory lists its entries,
// and it includes hidden names, so a leftover temporary file shows up under any name.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Follows links, so it describes the file a link leads to. Tests that need the entry itself use
// lstat or is_symlink instead.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Root may write any file and any folder, so the permission rules are exercised by a user
// without that right: the nobody user in a child process when the tests run as root, the
// tests' own user otherwise. A child is also used to give the writer a file size limit, which
// stands for a full disk: past it a write fails with EFBIG (SIGXFSZ is ignored). Returns the
// error text, or nothing when the action succeeded.
class PlainUser {
 public:
  PlainUser() : as_root_(::geteuid() == 0) {}
  uid_t uid() const { return as_root_ ? kNobody : ::geteuid(); }
  gid_t gid() const { return as_root_ ? kNobody : ::getegid(); }

  std::optional<std::string> write(const std::string& path, std::string_view bytes,
                                   std::optional<rlim_t> file_size_limit = {}) const {
    return run([&] { write_file_atomically(path, bytes); }, file_size_limit);
  }
  // The contents handed to a streaming writer piece by piece; `fail_after` pieces written,
  // the maker throws instead of going on.
  std::optional<std::string> stream(const std::string& path, const std::vector<std::string>& pieces,
                                    std::optional<rlim_t> file_size_limit = {},
                                    std::optional<std::size_t> fail_after = {}) const {
    return run(
        [&] {
          AtomicFileWriter file(path);
          for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Checked before piece i is written: with fail_after 5, pieces 0 to 4 are handed over
            // and the sixth is not. The exception then destroys the writer without finish having
            // been called, which is the case of contents given up half way.
            if (fail_after == i) throw FileError("the maker stopped");
            file.write(pieces[i]);
          }
          file.finish();
        },
        file_size_limit);
  }
  std::optional<std::string> check(const std::string& path) const {
    return run([&] { check_writable(path); });
  }

 private:
  // Runs the action here when no special rights or limits are involved, otherwise in a forked
  // child, since giving up root and lowering a hard limit could not be undone in the test process.
  // The child sends the error text through a pipe and its verdict as exit code: 0 for success, 1
  // for a FileError, 3 when the setup failed. It leaves through _exit, so the test runner's exit
  // handlers and copied output buffers do not run a second time.
  std::optional<std::string> run(const std::function<void()>& action,
                                 std::optional<rlim_t> file_size_limit = {}) const {
    auto act = [&]() -> std::optional<std::string> {
      try {
        action();
        return std::nullopt;
      } catch (const FileError& e) {
        return std::string(e.what());
      }
    };
    // A user other than root is already plain, so without a size limit there is nothing to set up
    // and no child is needed.
    if (!as_root_ && !file_size_limit) return act();
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipe_fds[0]);
      // Stays 3 unless the setup succeeds and the action is run, so a child that could not be
      // prepared is not mistaken for one whose action was refused.
      int code = 3;
      const rlimit limit{file_size_limit.value_or(RLIM_INFINITY),
                         file_size_limit.value_or(RLIM_INFINITY)};
      // Past the limit the kernel sends SIGXFSZ, which by default ends the process; with the
      // signal ignored, the write returns an error the code under test can report. Without a limit
      // given, the value is RLIM_INFINITY; only a root parent comes here that way, and root may
      // set it.
      const bool limited =
          ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
      // The user id goes last: once setuid has given up root, the process may no longer change its
      // groups. The supplementary groups are dropped as well, or one of them could still grant
      // access that the test expects to be denied.
      const bool plain = !as_root_ || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 &&
                                       ::setuid(kNobody) == 0);
      if (limited && plain) {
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
    // The loop ends at end of file, which comes only when every write end is closed: the parent's
    // copy was closed just above, the child's goes with its exit. Reading before waitpid also
    // keeps a child with a long text from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal or stopped in its setup says nothing about the action, so it is
    // raised as a broken test and not returned as an error text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      throw std::runtime_error("the child could not become a plain user with the size limit");
    }
    if (WEXITSTATUS(status) == 0) return std::nullopt;
    return error;
  }

  bool as_root_;
};

// A new folder holding "out.csv" with `old_bytes`, both owned by the plain user; the file's path.
std::string user_folder_with(const std::filesystem::path& folder, const std::string& old_bytes,
                             const PlainUser& user) {
  // The temporary stream is closed at the end of its statement, so the bytes are on disk before
  // the owner changes. The folder is handed over last; callers then choose the modes.
  std::filesystem::create_directory(folder);
  const std::string path = (folder / "out.csv").string();
  std::ofstream(path, std::ios::binary) << old_bytes;
  EXPECT_EQ(::chown(path.c_str(), user.uid(), user.gid()), 0);
  EXPECT_EQ(::chown(folder.c_str(), user.uid(), user.gid()), 0);
  return path;
}

TEST(AtomicFile, PermissionRulesForAUserWithoutRootsRights) {
  struct Case {
    const char* name;
    bool folder_writable;
    std::optional<mode_t> old_mode;  // nothing: no file there yet
    bool written;                    // otherwise refused with "Permission denied"
    std::optional<mode_t> mode_after;
  };
  // Replacing a file by rename needs write permission on the folder only, so the 0444 case would
  // go through if the file's own mode were not looked at. In a read-only folder no temporary file
  // can be made, and an existing writable file is overwritten directly. With no file there,
  // nothing can be written at all.
  const Case cases[] = {
      {"new file in a writable folder", true, std::nullopt, true, std::nullopt},
      {"writable file is replaced and keeps its mode", true, 0640, true, 0640},
      {"file the user cannot write is refused", true, 0444, false, 0444},
      {"read-only folder, writable file: written in place", false, 0604, true, 0604},
      {"read-only folder, read-only file: refused", false, 0400, false, 0400},
      {"read-only folder, no file: refused", false, std::nullopt, false, std::nullopt},
  };
  TempDir temp;
  // The child running as nobody must be able to pass through the temp folder to reach the case
  // folders inside it.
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
    // Set after the file is in place, because a user other than root could not create it in a 0555
    // folder. The end of each round puts 0755 back, since removing the entries later needs write
    // permission on the folder too.
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_writable ? 0755 : 0555), 0);

    // The check before the write gives the write's verdict and changes nothing.
    const std::optional<std::string> check_error = user.check(path);
    if (c.old_mode) {
      EXPECT_EQ(slurp(path), "old contents, longer than the new");
    }
    const std::optional<std::string> error = user.write(path, "new\r\n");
    // Compares whole texts, not just success with success: a refusal by the check must read
    // exactly like the refusal by the write.
    EXPECT_EQ(check_error, error);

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
      // The mode and owner are also compared after a refusal, so a write that was turned down must
      // not have touched either.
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
  // Ids that differ from root's own show that they were carried over: a new file made by root and
  // renamed into place would otherwise belong to root.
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
  // An old file keeps its mode bits that are also in kept_mode_mask: 0644 & 0600 gives 0600, while
  // the default mask lets 0751 through whole. new_file_mode applies where no file was there
  // before, as in the first case.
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
  // With keep_existing the result tells whether this call put its bytes in place: true for the
  // first write, false for the second, which finds the file there and is not an error.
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
  // The read-only mode belongs to the link's target. For a user other than root, a permission
  // check that followed the link would refuse the write, although the target is not going to be
  // changed.
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0444), 0);
  const std::string path = temp / "out";
  std::filesystem::create_symlink(elsewhere, path);
  write_file_atomically(path, "new");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(slurp(path), "new");
  EXPECT_EQ(slurp(elsewhere), "untouched");
}

TEST(AtomicFile, WithFollowLinksTheFileALinkNamesIsWrittenAndTheLinkStays) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // "/x" stands for the folder's x
    std::optional<mode_t> old_mode;                          // of "real", when it is there
    std::string path;
  };
  const Case cases[] = {
      {"link to a file, its mode kept", {{"out", "real"}}, 0640, "out"},
      {"absolute link", {{"out", "/real"}}, 0644, "out"},
      {"relative link read from its own folder", {{"sub/out", "../real"}}, 0644, "sub/out"},
      {"chain of links", {{"out", "mid"}, {"mid", "/real"}}, 0600, "out"},
      {"link to nothing: the file it names is made", {{"out", "real"}}, std::nullopt, "out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    std::filesystem::create_directory(temp.path() / "sub");
    const std::string real = temp / "real";
    if (c.old_mode) {
      std::ofstream(real) << "old contents";
      ASSERT_EQ(::chmod(real.c_str(), *c.old_mode), 0);
    }
    for (const auto& [link, to] : c.links) {
      // A leading slash is swapped for the temp folder, so "/real" becomes an absolute link to
      // real inside it. Other texts are stored as they stand: "../real" in sub/out leads to real
      // only when read from sub, not from the test's working directory.
      std::filesystem::create_symlink(to.front() == '/' ? temp / to.substr(1) : to,
                                      temp.path() / link);
    }
    // The first round checks and then writes, the second writes without a check. For the link to
    // nothing, the first round creates the file and the second replaces it, so both ways through a
    // link are covered.
    for (const bool check_first : {true, false}) {
      if (check_first) check_writable(temp / c.path, {.follow_links = true});
      EXPECT_TRUE(write_file_atomically(temp / c.path, "new", {.follow_links = true}));
    }
    EXPECT_EQ(slurp(real), "new");
    if (c.old_mode) {
      EXPECT_EQ(stat_of(real).st_mode & 07777, *c.old_mode);
    }
    for (const auto& [link, to] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(temp.path() / link)) << link;
    }
    // The recursive walk lists links without entering them. For the chain it finds out, mid, real
    // and sub, which is 2 links plus 2; one entry more would be a temporary file left in either
    // folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::recursive_directory_iterator(temp.path())) {
      ++entries;
    }
    EXPECT_EQ(entries, c.links.size() + 2) << "links, real and sub, nothing left beside them";
  }
}

// What is not a regular file is neither opened nor replaced, by the check or by the write,
// whether it is named or reached through a link.
TEST(AtomicFile, FoldersDevicesPipesSocketsAndLinkLoopsAreRefusedUntouched) {
  TempDir temp;
  const std::string folder = temp / "folder";
  std::filesystem::create_directory(folder);
  const std::string pipe = temp / "pipe";
  // Opening a pipe for writing waits until somebody reads from it, and nobody does here. Code that
  // opened the target before looking at its type could hang instead of failing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  const std::string socket_path = temp / "socket";
  const UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that a zero byte remains behind it. The copy adds
  // none itself; it comes from address being zeroed at the start.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  const std::string device = temp / "device";  // a second /dev/null
  // Making a device node needs a privilege that a container may withhold even from root, so this
  // case is optional and the expected names below depend on have_device.
  const bool have_device = ::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
  if (!have_device) std::cout << "no device node case: mknod is not allowed here\n";
  std::filesystem::create_symlink(folder, temp / "link-to-folder");
  std::filesystem::create_symlink(pipe, temp / "link-to-pipe");
  // Making a link does not require its target to exist, so loop-a can name loop-b before that is
  // there. Following either one goes round until the system gives up.
  std::filesystem::create_symlink("loop-b", temp / "loop-a");
  std::filesystem::create_symlink("loop-a", temp / "loop-b");

  // The text is compared by its start and its end, because for a link it names both the path that
  // was asked for and the file the link leads to.
  struct Case {
    std::string path;
    std::string error;  // the end of the error text
  };
  std::vector<Case> cases = {
      {folder, "\". Is a directory"},
      {pipe, "\". It is a named pipe (FIFO), not a regular file"},
      {socket_path, "\". It is a socket, not a regular file"},
      {temp / "link-to-folder", " (a link to \"" + folder + "\"). Is a directory"},
      {temp / "link-to-pipe",
       " (a link to \"" + pipe + "\"). It is a named pipe (FIFO), not a regular file"},
      {temp / "loop-a", ". Too many levels of symbolic links"},
  };
  if (have_device) cases.push_back({device, "\". It is a device, not a regular file"});
  for (const Case& c : cases) {
    // The check goes first, so the write meets a target that a refused check has already handled;
    // both must give the same wording.
    for (const bool check : {true, false}) {
      SCOPED_TRACE(c.path + (check ? ": check" : ": write"));
      try {
        if (check) {
          check_writable(c.path, {.follow_links = true});
        } else {
          write_file_atomically(c.path, "new", {.follow_links = true});
        }
        ADD_FAILURE() << "not refused";
      } catch (const FileError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Cannot create file \"" + c.path, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(c.error)) << text;
      }
    }
  }
  // lstat looks at the entry itself. A write that renamed a regular file over the pipe or socket
  // would leave the same name in the folder, so the names alone would not show the loss.
  struct stat st {};
  EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(::lstat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode));
  if (have_device) {
    EXPECT_TRUE(::lstat(device.c_str(), &st) == 0 && S_ISCHR(st.st_mode));
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::set<std::string> names{"folder",       "pipe",   "socket", "link-to-folder",
                              "link-to-pipe", "loop-a", "loop-b"};
  if (have_device) names.insert("device");
  EXPECT_EQ(names_in(temp.path()), names);
}

// A file in a folder that takes no new file is written in place. The size limit of the
// writing process stands in for a full disk: the room is taken before the first old byte is
// overwritten, so a write that does not fit leaves the old file byte for byte.
TEST(AtomicFile, InPlaceWriteWithoutRoomLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    std::size_t new_size;
    bool written;  // otherwise refused with "File too large"
  };
  constexpr std::size_t kOldSize = 1600;
  constexpr rlim_t kLimit = 4096;
  // The limit allows a file of up to 4096 bytes. The refused sizes are 12288 and 4097, the second
  // being one byte too many; 3000 lies between the old size of 1600 and the limit, so the file has
  // to grow and still fits.
  const Case cases[] = {
      {"longer than the room: refused, old bytes kept", 3 * kLimit, false},
      {"just past the room", kLimit + 1, false},
      {"longer than the old file, within the room", 3000, true},
      {"shorter than the old file: the rest cut off", 100, true},
      {"empty", 0, true},
  };
  std::string old_bytes;
  // A repeating alphabet makes a shifted or cut old file visible, and the new contents use a
  // capital N, which does not occur in it, so even one overwritten byte shows.
  for (std::size_t i = 0; i < kOldSize; ++i) old_bytes.push_back(static_cast<char>('a' + i % 26));
  TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const PlainUser user;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = temp.path() / std::to_string(n++);
    const std::string path = user_folder_with(folder, old_bytes, user);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // Without write permission on the folder no temporary file can be made beside the target,
    // which forces the write in place that this test is about.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string new_bytes(c.new_size, 'N');

    const std::optional<std::string> error = user.write(path, new_bytes, kLimit);

    if (c.written) {
      EXPECT_EQ(error, std::nullopt);
      // Compares inside EXPECT_TRUE and prints only the size, so a failure does not fill the log
      // with thousands of bytes.
      EXPECT_TRUE(slurp(path) == new_bytes) << slurp(path).size() << " bytes";
    } else {
      EXPECT_EQ(error,
                "Cannot create file \"" + path + "\". File too large; the file is left as it was");
      EXPECT_TRUE(slurp(path) == old_bytes) << slurp(path).size() << " bytes";
    }
    // Writing in place must leave the mode alone whether the write succeeds or is refused.
    EXPECT_EQ(stat_of(path).st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"out.csv"});
    ::chmod(folder.c_str(), 0755);
  }
}

// Contents written as they are made: a write that fails part way (the size limit standing in
// for a full disk) or a maker that gives up leaves the old file byte for byte, in a folder that
// takes new files and in one that does not, and nothing beside it.
TEST(AtomicFile, StreamedContentsThatFailPartWayLeaveTheOldFile) {
  constexpr rlim_t kLimit = 64 * 1024;
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 40; ++i) {
    // Each piece is 10240 bytes of one letter. Six pieces make 61440 bytes and fit in the limit of
    // 65536; the seventh brings the total to 71680, so the failure comes after contents have
    // already been taken.
    pieces.emplace_back(10 * 1024, static_cast<char>('a' + i % 26));
    whole += pieces.back();
  }
  // Three pieces, 30720 bytes, stay well within the limit.
  const std::vector<std::string> small(pieces.begin(), pieces.begin() + 3);
  struct Case {
    const char* name;
    bool folder_writable;
    const std::vector<std::string>* pieces;
    std::optional<std::size_t> fail_after;
    std::optional<std::string> error_end;  // nothing: written
  };
  // Giving up after 5 pieces means 51200 bytes, still below the limit, so the maker's own
  // exception is what ends the write and not a full disk. Each situation is run once in a writable
  // folder and once in a read-only one, as the two take different ways to the target.
  const Case cases[] = {
      {"past the limit", true, &pieces, std::nullopt, "File too large"},
      {"past the limit, in place", false, &pieces, std::nullopt,
       "File too large; the file is left as it was"},
      {"the maker gives up", true, &pieces, 5, "the maker stopped"},
      {"the maker gives up, in place", false, &pieces, 5, "the maker stopped"},
      {"within the limit", true, &small, std::nullopt, std::nullopt},
      {"within the limit, in place", false, &small, std::nullopt, std::nullopt},
  };
  const std::string old_bytes = "the old table\r\n";
  TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const PlainUser user;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = temp.path() / std::to_string(n++);
    const std::string path = user_folder_with(folder, old_bytes, user);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_writable ? 0755 : 0555), 0);

    const std::optional<std::string> error = user.stream(path, *c.pieces, kLimit, c.fail_after);

    if (c.error_end) {
      // The maker's exception must arrive unchanged, without the "Cannot create file" text that a
      // failed write gets.
      EXPECT_EQ(error, c.fail_after ? *c.error_end
                                    : "Cannot create file \"" + path + "\". " + *c.error_end);
      EXPECT_EQ(slurp(path), old_bytes);
    } else {
      EXPECT_EQ(error, std::nullopt);
      // Only the small list is ever written successfully, so the file must equal the first 30720
      // bytes of the joined pieces, in their order.
      EXPECT_TRUE(slurp(path) == whole.substr(0, 3 * 10 * 1024));
    }
    EXPECT_EQ(names_in(folder), std::set<std::string>{"out.csv"});
    ::chmod(folder.c_str(), 0755);
  }
}

TEST(AtomicFile, AStreamingWriterRefusesItsTargetBeforeAnyContents) {
  TempDir temp;
  std::filesystem::create_directory(temp.path() / "folder");
  const std::string folder = temp / "folder";
  // The braces matter: with parentheses, AtomicFileWriter(folder) as a statement would declare a
  // new variable named folder instead of building a writer from the path.
  EXPECT_THROW(AtomicFileWriter{folder}, FileError);
  EXPECT_THROW(AtomicFileWriter{temp / "missing/out"}, FileError);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // The refused constructor must not have made the missing folder on its way, nor left a temporary
  // file.
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"folder"});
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
  // The middle case uses an existing regular file as if it were a folder, which the system reports
  // differently from a folder that does not exist.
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
  // Includes zero bytes, CR and LF, so reading that stops at a zero or converts line ends would
  // change the result.
  for (int i = 0; i < 200'000; ++i) big.push_back(static_cast<char>(i % 256));
  std::ofstream(temp / "big", std::ios::binary) << big;
  std::ofstream(temp / "five") << "12345";
  // Opening and closing the stream is enough to create an empty file.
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
  // The limit is inclusive: five bytes pass with a limit of 5 and are refused with 4, with EFBIG
  // as if the system had said so. An empty file is a valid result and not an error.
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
      // An error of 0 marks a case that must be read. If a case that should be refused returns
      // bytes instead, this line fails; if a readable one throws, the comparison of error codes in
      // the handler does.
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
    // The inner block closes the write end before the read. While this process held it open, the
    // pipe would have no end and read_file would wait for more.
    const UniqueFd write_end(ends[1]);
    // The length is given because the text holds a zero byte: 5 + 1 + 5 makes 11. So few bytes fit
    // in the pipe's buffer, and the write finishes although nobody is reading yet.
    ASSERT_EQ(write_all(write_end.get(), std::string_view("piped\0bytes", 11)), 0);
  }
  EXPECT_EQ(read_file(read_end.get(), "-"), std::string("piped\0bytes", 11));
  // F_GETFD fails with -1 on a closed descriptor, so this shows that read_file left closing to its
  // caller.
  EXPECT_NE(::fcntl(read_end.get(), F_GETFD), -1);

  TempDir temp;
  // A folder can be opened read-only; it is reading from it that fails, so the error has to come
  // from inside read_file, with the given name "-" in place of a path.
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
