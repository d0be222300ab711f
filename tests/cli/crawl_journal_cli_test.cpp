// Which files vantorel-cli crawl takes as its journal: --journal and --resume against each kind
// of path a user may give, and the private journal kept when the table cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/journal.h"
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

const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱"}, "9"}},
    {"工具箱", {{}, "3"}},
};
const std::string kTable = gbk("序号,关键词,百度收录量\r\n1,工具箱,3\r\n");

// A journal of the crawl of kGraph, ended or not.
void write_journal(const std::string& path, bool ended) {
  JournalWriter writer(path);
  CrawlSettings settings;
  settings.seed = gbk("工具");
  settings.expansion = false;
  writer.started(settings);
  writer.row_added(1, gbk("工具箱"));
  writer.count_set(1, "3");
  writer.row_handled(0);
  if (ended) {
    writer.row_handled(1);
    writer.positions(1, 1, 1);
    writer.completed();
  }
  writer.flush(true);
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a path is: its type and, for a regular file, its bytes.
std::string snapshot(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (!S_ISREG(st.st_mode)) return "type " + std::to_string(st.st_mode & S_IFMT);
  return "file " + Subprocess::slurp(path);
}

struct CrawlJournalCli : ::testing::Test {
  testing::TempDir temp;
  const fs::path dir = temp.path() / "work";
  const fs::path streams = temp.path() / "streams";
  void SetUp() override {
    fs::create_directory(dir);
    fs::create_directory(streams);
  }
  // The crawl, run in `dir`, so that a bare name is a file there.
  Subprocess crawl(const SearchService& service, std::vector<std::string> args,
                   std::map<std::string, std::string> env = {}, const std::string& out = "") {
    args.insert(args.begin(), {"-C", dir.string(), VANTOREL_CLI, "crawl"});
    env["VANTOREL_BAIDU_HOST"] = service.host();
    return Subprocess(
        "env", args, env,
        Subprocess::Streams{"/dev/null", out.empty() ? (streams / "stdout").string() : out,
                            streams / "stderr"});
  }
  std::string err() const { return Subprocess::slurp(streams / "stderr"); }
};

// --journal takes a file only where nothing of worth is lost: a missing or empty file, or the
// journal of a crawl that completed. Missing folders are made 0700; folders already there keep
// their mode (a shared 1777 folder above all). Everything else is refused before any request
// and left as it was.
TEST_F(CrawlJournalCli, JournalTakesOnlyAFileWhereNothingIsLost) {
  struct Case {
    const char* name;
    // Makes what the case needs in `dir`; returns the --journal argument.
    std::function<std::string(const fs::path&)> make;
    std::vector<std::string> extra;
    const char* refusal = nullptr;  // nullptr: the crawl runs and journals there
  };
  const Case cases[] = {
      {"bare name", [](const fs::path&) { return std::string("crawl.journal"); }, {}},
      {"missing folders", [](const fs::path&) { return std::string("new/sub/crawl.journal"); }, {}},
      {"shared folder (1777)",
       [](const fs::path& d) {
         fs::create_directory(d / "shared");
         ::chmod((d / "shared").c_str(), 01777);
         return (d / "shared/crawl.journal").string();
       },
       {}},
      {"open folder (0755)",
       [](const fs::path& d) {
         fs::create_directory(d / "open");
         ::chmod((d / "open").c_str(), 0755);
         return std::string("open/crawl.journal");
       },
       {}},
      {"empty file",
       [](const fs::path& d) {
         std::ofstream(d / "empty.journal");
         return std::string("empty.journal");
       },
       {}},
      {"journal of a completed crawl",
       [](const fs::path& d) {
         write_journal(d / "ended.journal", true);
         return std::string("ended.journal");
       },
       {}},
      {"unfinished journal",
       [](const fs::path& d) {
         write_journal(d / "left.journal", false);
         return std::string("left.journal");
       },
       {},
       "holds a crawl that has not ended: go on with it by --resume 'left.journal', or add "
       "--force"},
      {"unfinished journal with --force",
       [](const fs::path& d) {
         write_journal(d / "left.journal", false);
         return std::string("left.journal");
       },
       {"--force"}},
      {"a table",
       [](const fs::path& d) {
         std::ofstream(d / "table.csv", std::ios::binary) << kTable;
         return std::string("table.csv");
       },
       {},
       "is a file that is no crawl journal; it is left as it is"},
      {"a table with --force",
       [](const fs::path& d) {
         std::ofstream(d / "table.csv", std::ios::binary) << kTable;
         return std::string("table.csv");
       },
       {"--force"},
       "is a file that is no crawl journal"},
      {"a device",
       [](const fs::path&) { return std::string("/dev/zero"); },
       {},
       "'/dev/zero': not a regular file"},
      {"a named pipe",
       [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0600);
         return std::string("pipe");
       },
       {},
       "'pipe': not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    const std::string journal = c.make(dir);
    const fs::path at = fs::path(journal).is_absolute() ? fs::path(journal) : dir / journal;
    // Each folder on the way: its mode before, or 0 where it is missing.
    std::vector<std::pair<fs::path, mode_t>> folders;
    for (fs::path f = at.parent_path(); f != dir && f != f.root_path(); f = f.parent_path())
      folders.emplace_back(f, mode_of(f));
    const std::string before = snapshot(at);
    SearchService service(kGraph);
    std::vector<std::string> args = {"--seed",      "工具",      "--delay", "100",
                                     "--no-suffix", "--journal", journal};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Subprocess cli = crawl(service, args);
    const int status = cli.wait();
    if (c.refusal) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err().find(c.refusal), std::string::npos) << err();
      EXPECT_TRUE(service.queries().empty());
      EXPECT_EQ(snapshot(at), before);
      EXPECT_FALSE(fs::exists(at.string() + ".lock"));
    } else {
      ASSERT_EQ(status, 0) << err();
      EXPECT_EQ(Subprocess::slurp(streams / "stdout"), kTable);
      KeywordTable table;
      EXPECT_TRUE(replay_journal(at.string(), table).complete);
      EXPECT_EQ(table.row_count(), 1);
    }
    for (const auto& [folder, mode] : folders) {
      EXPECT_EQ(mode_of(folder), mode == 0 && !c.refusal ? 0700 : mode) << folder;
    }
  }
}

// --resume reads only a regular file no larger than a journal may be, and makes nothing (no
// folder, no lock) where there is none; a completed crawl's journal gives its table without a
// request.
TEST_F(CrawlJournalCli, ResumeReadsOnlyARegularJournal) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path&)> make;
    const char* refusal = nullptr;
  };
  const Case cases[] = {
      {"missing, in a missing folder", [](const fs::path&) { return std::string("gone/j"); },
       "No such file or directory"},
      {"a device", [](const fs::path&) { return std::string("/dev/zero"); }, "not a regular file"},
      {"a named pipe",
       [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0600);
         return std::string("pipe");
       },
       "not a regular file"},
      {"a table",
       [](const fs::path& d) {
         std::ofstream(d / "table.csv", std::ios::binary) << kTable;
         return std::string("table.csv");
       },
       "is not a crawl journal"},
      {"larger than a journal may be",
       [](const fs::path& d) {
         std::ofstream(d / "huge.journal") << "VANTOREL-JOURNAL 2\n";
         fs::resize_file(d / "huge.journal", kMaxJournalBytes + 1);
         return std::string("huge.journal");
       },
       "File too large"},
      {"journal of a completed crawl, by a bare name",
       [](const fs::path& d) {
         write_journal(d / "ended.journal", true);
         return std::string("ended.journal");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    const std::string journal = c.make(dir);
    std::set<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path());
    SearchService service(kGraph);
    Subprocess cli = crawl(service, {"--resume", journal});
    const int status = cli.wait();
    EXPECT_TRUE(service.queries().empty());
    if (c.refusal) {
      EXPECT_EQ(status, 1);
      EXPECT_NE(err().find(c.refusal), std::string::npos) << err();
      std::set<fs::path> after;
      for (const auto& e : fs::directory_iterator(dir)) after.insert(e.path());
      EXPECT_EQ(after, names) << "something was made";
    } else {
      ASSERT_EQ(status, 0) << err();
      EXPECT_EQ(Subprocess::slurp(streams / "stdout"), kTable);
    }
  }
}

// Without --journal the crawl journals to a private file: removed once the table is written;
// kept and named, with the command that writes it elsewhere, when the table cannot be written
// (a full disk on standard output, an --out whose folder went away during the crawl). That
// command writes the table and removes the journal.
TEST_F(CrawlJournalCli, ThePrivateJournalKeepsATableThatCannotBeWritten) {
  const testing::TempDir state;
  const std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state.path().string()}};
  const fs::path own = state.path() / "vantorel";
  // The journals (and their locks) in the private folder.
  auto journals = [&](const char* extension = ".journal") {
    std::vector<fs::path> found;
    if (fs::exists(own)) {
      for (const auto& e : fs::directory_iterator(own)) {
        if (e.path().extension() == extension) found.push_back(e.path());
      }
    }
    return found;
  };
  {
    SCOPED_TRACE("written");
    SearchService service(kGraph);
    Subprocess cli = crawl(service, {"--seed", "工具", "--delay", "100", "--no-suffix"}, env);
    ASSERT_EQ(cli.wait(), 0) << err();
    EXPECT_EQ(Subprocess::slurp(streams / "stdout"), kTable);
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(journals(".lock").empty());
  }
  struct Case {
    const char* name;
    std::vector<std::string> out;  // --out and its file, or nothing for standard output
    std::string stdout_file;
    bool take_folder_away;  // the --out folder is replaced by a file during the crawl
  };
  const Case cases[] = {
      {"standard output on a full disk", {}, "/dev/full", false},
      {"--out whose folder went away", {"--out", (dir / "o/out.csv").string()}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dir / "o");
    SearchService service(kGraph);
    // The crawl waits for the row's page long enough for the folder to go first.
    if (c.take_folder_away) service.delay("工具箱", std::chrono::seconds(2));
    std::vector<std::string> args = {"--seed", "工具", "--delay", "100", "--no-suffix"};
    args.insert(args.end(), c.out.begin(), c.out.end());
    Subprocess cli = crawl(service, args, env, c.stdout_file);
    if (c.take_folder_away) {
      for (int i = 0; i < 1000 && service.queries().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      fs::rename(dir / "o", dir / "o-gone");
      std::ofstream(dir / "o") << "not a folder";
    }
    ASSERT_EQ(cli.wait(), 1) << err();
    const std::vector<fs::path> left = journals();
    ASSERT_EQ(left.size(), 1u) << err();
    const std::string named = "--resume '" + left[0].string() + "' --out FILE";
    EXPECT_NE(err().find(named), std::string::npos) << err();

    const std::string elsewhere = (dir / "elsewhere.csv").string();
    SearchService idle(kGraph);
    Subprocess resumed = crawl(idle, {"--resume", left[0].string(), "--out", elsewhere}, env);
    ASSERT_EQ(resumed.wait(), 0) << err();
    EXPECT_EQ(Subprocess::slurp(elsewhere), kTable);
    EXPECT_TRUE(idle.queries().empty());
    EXPECT_TRUE(journals().empty());
    EXPECT_TRUE(journals(".lock").empty());
    fs::remove_all(dir / "o");
    fs::remove_all(dir / "o-gone");
    fs::remove(elsewhere);
  }
}

// The closing summary says why the crawl ended, its requests and where the table went; the
// progress lines to a file count requests asked and answered of the results pages.
TEST_F(CrawlJournalCli, SummaryTellsWhyRequestsAndWhere) {
  SearchService service(kGraph);
  const std::string out = (dir / "out.csv").string();
  Subprocess cli =
      crawl(service, {"--seed", "工具", "--delay", "100", "--no-suffix", "--out", out});
  ASSERT_EQ(cli.wait(), 0) << err();
  const std::string said = err();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      said, m,
      std::regex("vantorel-cli crawl: completed; table of 1; .*pages given up 0; requests "
                 "asked/answered: pages ([0-9]+)/([0-9]+), suggestions 0/0; .*written to (.*)\n")))
      << said;
  EXPECT_EQ(m[1], m[2]);
  EXPECT_GE(std::stoi(m[1]), static_cast<int>(service.queries().size()));
  EXPECT_EQ(m[3], out);
  EXPECT_TRUE(std::regex_search(said, std::regex("rows 1  left 0  pages [0-9]+/[0-9]+ "))) << said;
}

}  // namespace
}  // namespace vantorel
