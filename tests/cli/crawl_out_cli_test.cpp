// vantorel-cli crawl --out naming what is already there: what the writer would refuse is
// refused before the first request, with exit status 1 and the reason; what it would write
// is written as its rules say.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

// The number crawl() also spells out in setpriv's --reuid and --regid. Change them together, or
// the folder belongs to a different user than the one the tool runs as.
constexpr uid_t kNobody = 65534;

// A crawl from 工具 finds one keyword, 工具箱 with count 3. The seed gets no row, so its 9 is absent
// from the expected table.
const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱"}, "9"}},
    {"工具箱", {{}, "3"}},
};

// What a path is: its type, where a link leads, a file's bytes.
struct Snapshot {
  // Stays 0 when lstat fails, so a missing path never equals an existing one.
  mode_t type = 0;
  std::string link;
  std::string bytes;
  bool operator==(const Snapshot&) const = default;
};

// Uses lstat so that a link is recorded itself, not what it leads to. Only a regular file's bytes
// are read: opening a pipe that has no writer would block the test.
Snapshot snapshot(const fs::path& path) {
  Snapshot s;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.type = st.st_mode & S_IFMT;
  if (S_ISLNK(st.st_mode)) s.link = fs::read_symlink(path).string();
  if (S_ISREG(st.st_mode)) s.bytes = Subprocess::slurp(path.string());
  return s;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The temporary stream closes at the end of its statement, so the bytes are written before the
// mode can forbid writing. A failed ASSERT leaves only this helper, not the test that called it.
void put(const fs::path& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Root writes any file, so as root the tool runs as the nobody user (through setpriv) and the
// folder is given to that user; otherwise it runs as the tests' own user.
struct CrawlOutCli : ::testing::Test {
  testing::TempDir temp;
  const bool as_root = ::geteuid() == 0;

  // Must run after the case has made its files, since it changes only what exists by then. lchown
  // changes a link itself, not its target.
  void give_to_the_user(const fs::path& top) {
    if (!as_root) return;
    ASSERT_EQ(::lchown(top.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
  }

  Subprocess crawl(const SearchService& service, const fs::path& out, const fs::path& streams) {
    std::vector<std::string> args = testing::crawl_args("工具", out.string());
    std::string program = VANTOREL_CLI;
    if (as_root) {
      // Gives "setpriv OPTIONS vantorel-cli crawl ...": setpriv takes its own options first, then
      // runs the rest as a command.
      args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
      program = "setpriv";
    }
    return Subprocess(program, args, {{"VANTOREL_BAIDU_HOST", service.host()}},
                      Subprocess::Streams{"/dev/null", streams / "stdout", streams / "stderr"});
  }
};

TEST_F(CrawlOutCli, OutIsRefusedBeforeTheFirstRequestOrWrittenAsTheWriterWould) {
  const std::string table = gbk("序号,关键词,百度收录量\r\n1,工具箱,3\r\n");
  // 136 bytes against the new table's 36, so an overwrite that did not truncate would leave a tail
  // and fail the comparison.
  const std::string old = "old table, longer than the new one: " + std::string(100, 'x');
  struct Case {
    const char* name;
    // Makes what --out names in the folder; false when it cannot be made here.
    std::function<bool(const fs::path& folder)> make;
    // The end of the error text, after the quoted --out path; empty: written.
    std::string refusal;
    const char* holder = "out.csv";  // when written: the file that gets the table
  };
  const Case cases[] = {
      {"read-only file",
       [&](const fs::path& f) {
         put(f / "out.csv", old, 0444);
         return true;
       },
       "\". Permission denied"},
      {"folder", [](const fs::path& f) { return fs::create_directory(f / "out.csv"); },
       "\". Is a directory"},
      {"link to a folder",
       [](const fs::path& f) {
         fs::create_directory(f / "dir");
         // The target is relative, yet the expected message names it by its full path.
         fs::create_directory_symlink("dir", f / "out.csv");
         return true;
       },
       "\" (a link to \"FOLDER/dir\"). Is a directory"},
      {"named pipe", [](const fs::path& f) { return ::mkfifo((f / "out.csv").c_str(), 0666) == 0; },
       "\". It is a named pipe (FIFO), not a regular file"},
      {"device node (a second /dev/null)",
       [](const fs::path& f) {
         // Making a device node needs privilege, so an ordinary user's run skips this case.
         return ::mknod((f / "out.csv").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
       },
       "\". It is a device, not a regular file"},
      {"link to a file: written through, the link stays",
       [&](const fs::path& f) {
         put(f / "real.csv", old, 0644);
         fs::create_symlink("real.csv", f / "out.csv");
         return true;
       },
       "", "real.csv"},
      {"writable file in a folder that takes no new file: written in place",
       [&](const fs::path& f) {
         put(f / "out.csv", old, 0644);
         return true;
       },
       ""},
  };
  // Lets the nobody user pass through to the case folders.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = temp.path() / std::to_string(n);
    // Kept outside the case's folder so that the captured output does not count as a file left
    // there. Both names share one number, such as 0 and streams-0, so the increment belongs in the
    // second.
    const fs::path streams = temp.path() / ("streams-" + std::to_string(n++));
    fs::create_directory(folder);
    fs::create_directory(streams);
    if (!c.make(folder)) {
      std::cout << "skipped: " << c.name << " cannot be made here (" << std::strerror(errno)
                << ")\n";
      continue;
    }
    give_to_the_user(folder);
    // True only for the in-place case; the written link case has real.csv as holder. The
    // std::string makes this compare text, not pointers.
    const bool closed = c.refusal.empty() && c.holder == std::string("out.csv");
    if (closed) {
      // Without write permission on the folder, no temporary file can be created there and renamed
      // over the output.
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const fs::path out = folder / "out.csv";
    const Snapshot before = snapshot(out);
    const std::set<std::string> names_before = names_in(folder);
    // A new service for each case, so its list of queries holds this case's requests alone.
    SearchService service(kGraph);

    Subprocess cli = crawl(service, out, streams);
    const int status = cli.wait();

    if (c.refusal.empty()) {
      EXPECT_EQ(status, 0) << cli.err();
      EXPECT_EQ(Subprocess::slurp(folder / c.holder), table);
      // The bytes are meant to change here, so only the type and link target are compared with the
      // earlier snapshot.
      EXPECT_EQ(snapshot(out).type, before.type);
      EXPECT_EQ(snapshot(out).link, before.link);
    } else {
      std::string refusal = c.refusal;
      if (const auto at = refusal.find("FOLDER"); at != std::string::npos) {
        // 6 is the length of "FOLDER". In the third case the text becomes the temporary path
        // followed by /2/dir.
        refusal.replace(at, 6, folder.string());
      }
      EXPECT_EQ(status, 1);
      // Compares the whole of stderr, so an extra progress line or warning fails too.
      EXPECT_EQ(cli.err(),
                "vantorel-cli crawl: Cannot create file \"" + out.string() + refusal + "\n");
      EXPECT_TRUE(service.queries().empty()) << "refused only after crawling";
      EXPECT_TRUE(snapshot(out) == before) << "what --out named was changed";
    }
    EXPECT_EQ(names_in(folder), names_before) << "a file was left beside the output";
    ::chmod(folder.c_str(), 0755);
  }
}

}  // namespace
}  // namespace vantorel
