// vantorel-cli read-page, run as a user runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/real_serp_pages.h"
#include "support/serp_page.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// One finished run: the exit status and all of stdout. Stderr is not held here, so a test that
// checks a message passes its own err_file and reads that.
struct CliRun {
  int status;
  std::string out;
};

// Runs the tool with the arguments, words split at spaces as a shell would split them here;
// stdout is captured, stderr goes to a file.
CliRun run_cli(const std::string& args, const std::string& err_file = "/dev/null") {
  // Splitting is on whitespace alone, with no quoting or escapes, so a path containing a space
  // would reach the tool as two arguments.
  std::vector<std::string> words;
  std::istringstream in(args);
  for (std::string word; in >> word;) words.push_back(word);
  // Each call captures stdout in a directory of its own. Declared before cli, it is destroyed
  // after it, and the return value is built while both still exist.
  const testing::TempDir dir;
  testing::Subprocess cli(VANTOREL_CLI, words, {}, {"/dev/null", dir / "stdout", err_file});
  // Waiting comes before out() so that the tool has finished writing when its output is read.
  const int status = cli.wait();
  return {status, cli.out()};
}

// Members are initialised in declaration order, so temp must stay above dir, which takes its path.
struct ReadPageCli : ::testing::Test {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a child process is given its path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

// The figure "1,234" must come out as 1234, and a keyword that stands twice on the page is printed
// twice, in page order.
TEST_F(ReadPageCli, PrintsCountAndKeywordsInUtf8OrRaw) {
  const std::string page = testing::serp_page({"工具箱", "工具箱", "SEO 工具"}, "1,234");
  const std::string file = write("page.html", page);
  const CliRun utf8 = run_cli("read-page " + file);
  EXPECT_EQ(utf8.status, 0);
  EXPECT_EQ(utf8.out, "count\tset\t1234\nkw\t工具箱\nkw\t工具箱\nkw\tSEO 工具\n");

  const CliRun raw = run_cli("read-page --raw " + file);
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, "count\tset\t1234\nkw\t" + gbk("工具箱") + "\nkw\t" + gbk("工具箱") +
                         "\nkw\t" + gbk("SEO 工具") + "\n");

  // The same page sent as UTF-8 prints the same.
  EXPECT_EQ(run_cli("read-page " + write("utf8.html", gbk_to_utf8(page))).out, utf8.out);
}

// A zero-byte file is still a readable page: status 0, "keep" in place of a number, and no kw
// lines.
TEST_F(ReadPageCli, KeepsTheCountWhenThePageHasNoFigure) {
  const CliRun run = run_cli("read-page " + write("empty.html", ""));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "count\tkeep\n");
}

TEST_F(ReadPageCli, UnreadableFileExitsTwoWithAMessage) {
  const std::string err = (dir / "err.txt").string();
  // On Linux a directory can be opened for reading and only the read fails, which makes it a
  // different case from a missing path.
  for (const std::string& target : {(dir / "missing.html").string(), dir.string()}) {
    const CliRun run = run_cli("read-page " + target, err);
    EXPECT_EQ(run.status, 2) << target;
    EXPECT_EQ(run.out, "");
    // Only the first line is checked, so err.txt has to start afresh on each pass; appended output
    // would still show the first target's message.
    std::ifstream in(err);
    std::string message;
    std::getline(in, message);
    EXPECT_NE(message.find("cannot read '" + target + "'"), std::string::npos) << message;
  }
}

// Nothing larger than the crawl's body limit (16 MiB) is read, whatever it comes from: a
// file, a device that never ends, standard input. A page at the limit is still read.
TEST_F(ReadPageCli, InputOverTheBodyLimitExitsTwoAsTooLarge) {
  constexpr std::size_t kLimit = 16u << 20;
  const std::string page = testing::serp_page({"工具箱"});
  // Spaces pad the page to exactly 16,777,216 bytes. The subtraction is unsigned, so the page
  // itself must be shorter than kLimit or the length would wrap.
  const std::string at_limit =
      write("at-limit.html", page + std::string(kLimit - page.size(), ' '));
  // One byte more than the limit, the smallest input that must be refused.
  const std::string over = write("over.html", page + std::string(kLimit - page.size() + 1, ' '));
  const struct Case {
    std::string name;
    std::string in;    // standard input
    std::string file;  // the argument
    int status;
  } cases[] = {
      {"a file at the limit", "/dev/null", at_limit, 0},
      {"a file over it", "/dev/null", over, 2},
      {"a device that never ends", "/dev/null", "/dev/zero", 2},
      {"standard input over it", over, "-", 2},
  };
  const std::string err = (dir / "err.txt").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Started directly because run_cli ties standard input to /dev/null, while the last case feeds
    // the oversized file through it.
    testing::Subprocess cli(VANTOREL_CLI, {"read-page", c.file}, {},
                            {c.in, (dir / "stdout").string(), err});
    EXPECT_EQ(cli.wait(), c.status);
    if (c.status == 2) {
      EXPECT_NE(testing::Subprocess::slurp(err).find("too large"), std::string::npos)
          << testing::Subprocess::slurp(err);
    }
  }
}

// Usage errors exit with 1, apart from the 2 given for input that can't be read or is too large.
TEST_F(ReadPageCli, HelpAndBadUsage) {
  const CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("read-page [--raw] [--reader auto|container|line|table] FILE"),
            std::string::npos);
  EXPECT_NE(help.out.find("--reader R"), std::string::npos);
  EXPECT_EQ(run_cli("read-page").status, 1);
  EXPECT_EQ(run_cli("no-such-command").status, 1);
  // The file is a valid page, so the failures below can come only from the --reader option: first
  // an unknown name, then a missing value.
  const std::string file = write("page.html", testing::serp_page({"kw"}));
  EXPECT_EQ(run_cli("read-page --reader html " + file).status, 1);
  EXPECT_EQ(run_cli("read-page " + file + " --reader").status, 1);
}

TEST_F(ReadPageCli, ReaderPicksOneReaderOrAllInTheCrawlsOrder) {
  // The count is expected whichever reader runs; the choice changes only the kw lines. "&amp;" in
  // the markup is printed as "&".
  const std::string cells =
      write("cells.html", testing::serp_table_page({"工具箱", "SEO&amp;工具"}, "1,234"));
  const std::string lines = write("lines.html", testing::serp_page({"工具箱"}, "56"));
  // No figure is passed for this page, hence "keep" in its expected output.
  const std::string today = write("today.html", testing::serp_today_page({"工具箱", "SEO 工具"}));
  struct Case {
    const char* name;
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"auto on cells", "read-page " + cells, "count\tset\t1234\nkw\t工具箱\nkw\tSEO&工具\n"},
      {"auto by name", "read-page --reader auto " + cells,
       "count\tset\t1234\nkw\t工具箱\nkw\tSEO&工具\n"},
      {"line on cells", "read-page --reader line " + cells, "count\tset\t1234\n"},
      {"table on cells", "read-page " + cells + " --reader table",
       "count\tset\t1234\nkw\t工具箱\nkw\tSEO&工具\n"},
      {"auto on lines", "read-page " + lines, "count\tset\t56\nkw\t工具箱\n"},
      // The line markup's table ends only after the last line break: its one link is read too.
      {"table on lines", "read-page --reader table " + lines, "count\tset\t56\nkw\t工具箱\n"},
      {"container on lines", "read-page --reader container " + lines, "count\tset\t56\n"},
      {"auto on today's", "read-page " + today, "count\tkeep\nkw\t工具箱\nkw\tSEO 工具\n"},
      {"container on today's", "read-page --reader container " + today,
       "count\tkeep\nkw\t工具箱\nkw\tSEO 工具\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(c.args);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
  }
}

TEST_F(ReadPageCli, RealPagesGiveTheirFigureAndTheRelatedSearchesAPersonSees) {
  // Hides the fixture's dir: these pages come from a directory fixed at build time, and the test
  // is skipped where it is absent.
  const std::filesystem::path dir = VANTOREL_SERP_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " not found; skipped";
  for (const testing::RealSerpPage& page : testing::real_serp_pages()) {
    const std::string file = (dir / page.file).string();
    std::string expected =
        page.count ? "count\tset\t" + std::string(page.count) + "\n" : "count\tkeep\n";
    // Must run before the kw lines are appended: expected holds just the count line here, so the
    // line reader has to find no keywords on a page not marked in_container.
    if (!page.in_container) {
      EXPECT_EQ(run_cli("read-page --reader line " + file).out, expected) << page.file;
    }
    // The comparison is of the whole output, so page.related must list the keywords in printed
    // order, repeats included.
    for (const std::string& kw : page.related) expected += "kw\t" + kw + "\n";
    const CliRun run = run_cli("read-page " + file);
    EXPECT_EQ(run.status, 0) << page.file;
    EXPECT_EQ(run.out, expected) << page.file;
  }
}

}  // namespace
}  // namespace vantorel
