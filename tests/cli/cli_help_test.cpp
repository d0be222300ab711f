// Every option the tool's parsers accept is told of in the tool's help, in its command's help
// and in the manual page. The options are read from the parsers' sources, so an option added
// there without its help fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

struct Help {
  int status;
  std::string out;
};

Help run_cli(const std::vector<std::string>& args) {
  const testing::TempDir dir;
  testing::Subprocess cli(VANTOREL_CLI, args, {}, {"/dev/null", dir / "stdout", "/dev/null"});
  const int status = cli.wait();
  return {status, cli.out()};
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every "--name" literal of a parser's source: the options its arguments are compared with.
std::set<std::string> options_in(const std::string& source) {
  static const std::regex literal(R"re("(--[a-z][a-z-]*)")re");
  std::set<std::string> options;
  for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
    options.insert((*it)[1]);
  }
  return options;
}

// The option as a word of its own: "--out" is not found in "--outer".
bool mentions(const std::string& text, const std::string& option) {
  return std::regex_search(text, std::regex("(^|[^a-z-])" + option + "($|[^a-z-])"));
}

TEST(CliHelp, EveryOptionIsInTheHelpsAndTheManual) {
  const Help tool = run_cli({"--help"});
  EXPECT_EQ(tool.status, 0);
  const std::string manual = read_text(VANTOREL_CLI_MANUAL);
  struct Parser {
    std::vector<const char*> sources;  // in src/cli
    const char* command;               // nullptr for the tool's own options
  };
  const Parser parsers[] = {
      {{"main.cpp"}, nullptr},
      {{"option_table.cpp", "read_page_command.cpp"}, "read-page"},
      {{"option_table.cpp", "crawl_options.cpp"}, "crawl"},
      {{"option_table.cpp", "crawl_options.cpp", "batch_command.cpp"}, "batch"},
      {{"merge_command.cpp"}, "merge"},
  };
  for (const Parser& p : parsers) {
    SCOPED_TRACE(p.sources.back());
    std::string source;
    for (const char* file : p.sources)
      source += read_text(std::string(VANTOREL_CLI_SOURCES) + "/" + file);
    const std::set<std::string> options = options_in(source);
    // Each parser takes --help, so finding it shows the options were read at all.
    ASSERT_TRUE(options.contains("--help"));
    for (const std::string& option : options) {
      EXPECT_TRUE(mentions(tool.out, option)) << option << " not in vantorel-cli --help";
      EXPECT_TRUE(mentions(manual, option)) << option << " not in the manual page";
    }
    if (!p.command) continue;
    const Help own = run_cli({p.command, "--help"});
    EXPECT_EQ(own.status, 0) << p.command << " --help";
    EXPECT_TRUE(own.out.starts_with("usage: vantorel-cli " + std::string(p.command))) << own.out;
    for (const std::string& option : options) {
      EXPECT_TRUE(mentions(own.out, option)) << option << " not in " << p.command << " --help";
    }
  }
}

// crawl and batch share their exit statuses: both helps list the same ones (read-page's 2 not
// among them), and the tool's help says batch shares crawl's.
TEST(CliHelp, CrawlAndBatchListTheSameExitStatuses) {
  auto statuses = [](const std::string& help) {
    std::set<std::string> found;
    const std::size_t at = help.find("exit status");
    EXPECT_NE(at, std::string::npos) << help;
    static const std::regex line(R"re(\n  ([0-9])  )re");
    const std::string tail = help.substr(at == std::string::npos ? 0 : at);
    for (std::sregex_iterator it(tail.begin(), tail.end(), line), end; it != end; ++it) {
      found.insert((*it)[1]);
    }
    return found;
  };
  const std::set<std::string> crawl = statuses(run_cli({"crawl", "--help"}).out);
  EXPECT_EQ(crawl, (std::set<std::string>{"0", "1", "3", "4"}));
  EXPECT_EQ(statuses(run_cli({"batch", "--help"}).out), crawl);
  EXPECT_NE(run_cli({"--help"}).out.find("batch shares crawl's statuses"), std::string::npos);
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// Numbers are taken as a person writes them, in decimal digits, and each option once: a
// blank, a sign, a hexadecimal or exponent form, a value out of range, a repeated option or a
// seed of blanks only is refused with exit status 1 and the reason, before anything is asked.
TEST(CliCrawlOptions, NumbersAreStrictAndAnOptionComesOnce) {
  const struct Case {
    std::vector<std::string> options;
    const char* said;
  } cases[] = {
      {{"--delay", " 100"}, "--delay must be a whole number"},
      {{"--delay", "+100"}, "--delay must be a whole number"},
      {{"--delay", "0x64"}, "--delay must be a whole number"},
      {{"--delay", "99"}, "--delay must be a whole number"},
      {{"--delay", "10001"}, "--delay must be a whole number"},
      {{"--max-time", "0x10"}, "--max-time must be a positive number"},
      {{"--max-time", "1e3"}, "--max-time must be a positive number"},
      {{"--max-time", "0"}, "--max-time must be a positive number"},
      {{"--pause", "1.5"}, "--pause must be a whole number"},
      {{"--pause", "1", "--pause", "2"}, "--pause is given twice"},
      {{"--no-suffix", "--no-suffix"}, "--no-suffix is given twice"},
      {{"--seed", ""}, "--seed must hold a keyword"},
      {{"--seed", "  "}, "--seed must hold a keyword"},
      {{"--seed", "\n"}, "--seed must hold a keyword"},
      {{"--seed", "　"}, "--seed must hold a keyword"},
      {{"--max-depth", "0"}, "--max-depth must be a whole number of levels from 1 to 1000"},
      {{"--max-depth", "1001"}, "--max-depth must be a whole number"},
      {{"--max-rows", " 5"}, "--max-rows must be a whole number of rows from 1 to 2147483647"},
      {{"--max-rows", "2147483648"}, "--max-rows must be a whole number"},
      {{"--exclude", " , ，"}, "--exclude needs at least one word"},
      {{"--exclude", "a", "--exclude", "b"}, "--exclude is given twice"},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    std::vector<std::string> args{"crawl"};
    if (c.options.front() != "--seed") args.insert(args.end(), {"--seed", "x"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.back());
    testing::Subprocess cli(VANTOREL_CLI, args, {{"VANTOREL_BAIDU_HOST", "127.0.0.1:9"}},
                            {"/dev/null", dir / "stdout", dir / "stderr"});
    EXPECT_EQ(cli.wait(), 1);
    EXPECT_NE(testing::Subprocess::slurp(dir / "stderr").find(c.said), std::string::npos)
        << testing::Subprocess::slurp(dir / "stderr");
  }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

// The text with every run of blanks and line breaks made one blank, so that a phrase is found
// wherever the help wraps it.
std::string one_line(const std::string& text) {
  return std::regex_replace(text, std::regex("[ \n]+"), " ");
}

// --help anywhere on a command's line, even after a bad option or value, prints that command's
// help: each option's meaning with its range and default, and the exit statuses it uses. The
// tool's own help lists the commands and every exit status.
TEST(CliHelp, HelpAnywhereExplainsRangesDefaultsAndExitStatuses) {
  const struct Case {
    std::vector<std::string> args;
    const char* starts;
    std::vector<const char*> says;
  } cases[] = {
      {{"crawl", "--seed", "x", "--help"},
       "usage: vantorel-cli crawl",
       {"--delay MS Walk period in milliseconds", "Range: 100 to 10000. Default: 500.",
        "--pause SECONDS First pause", "Range: 1 to 900. Default: 60.",
        "Range: csv, txt, txt-header, full-csv, csv-utf8 or xlsx. Default: csv.",
        "--force With --journal", "exit status: 0 the crawl completed",
        "1 bad arguments, an empty or blank seed", "3 stopped by --max-time or a signal",
        "4 ended without the answers it needed"}},
      {{"crawl", "--delay", "5", "--bogus", "--help"}, "usage: vantorel-cli crawl", {}},
      {{"read-page", "no-such-file", "--help"},
       "usage: vantorel-cli read-page",
       {"Range: auto, container, line, table. Default: auto.",
        "2 the input cannot be read, or is larger than 16 MiB"}},
      {{"--help"},
       "usage: vantorel-cli COMMAND",
       {"commands: read-page", " crawl crawl from a seed", "0 completed", "1 bad arguments",
        "2 read-page:", "3 crawl: stopped", "4 crawl: ended without the answers"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " ... " + c.args.back());
    const Help help = run_cli(c.args);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(c.starts)) << help.out;
    const std::string text = one_line(help.out);
    for (const char* phrase : c.says) {
      EXPECT_NE(text.find(phrase), std::string::npos) << phrase << "\n" << help.out;
    }
    // Each option's entry (its line and the indented lines under it) says its default.
    static const std::regex entry(R"re(\n  (--[a-z-]+)[^\n]*(\n {20,}[^\n]*)*)re");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), entry), end; it != end; ++it) {
      if ((*it)[1] == "--help" || (*it)[1] == "--version") continue;  // the tool's own
      EXPECT_NE(it->str().find("Default:"), std::string::npos) << it->str();
    }
  }
}

// crawl, batch and merge live in a module beside the program: a program copied without it
// still reads pages, and says what is missing when asked for one of them.
TEST(CliModule, WithoutTheCrawlModuleReadPageWorksAndCrawlSaysWhatIsMissing) {
  const testing::TempDir dir;
  const std::filesystem::path alone = dir / "vantorel-cli";
  std::filesystem::copy_file(VANTOREL_CLI, alone);
  std::ofstream(dir / "page.html") << "<div>\xE6\x89\xBE\xE5\x88\xB0\xE7\x9B\xB8\xE5\x85\xB3"
                                      "\xE7\xBB\x93\xE6\x9E\x9C\xE7\xBA\xA6"
                                      "12\xE4\xB8\xAA</div>";
  testing::Subprocess read(alone, {"read-page", dir / "page.html"}, {}, dir.path().string());
  EXPECT_EQ(read.wait(), 0);
  EXPECT_EQ(read_text(dir / "stdout"), "count\tset\t12\n");
  for (const char* command : {"crawl", "batch", "merge"}) {
    testing::Subprocess run(alone, {command, "--seed", "x"}, {}, dir.path().string());
    EXPECT_EQ(run.wait(), 1) << command;
    const std::string err = read_text(dir / "stderr");
    EXPECT_NE(err.find("cannot be loaded"), std::string::npos) << err;
    EXPECT_NE(err.find("vantorel-cli-crawl.so"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace vantorel
