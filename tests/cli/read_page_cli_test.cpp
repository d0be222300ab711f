// vantorel-cli read-page, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/serp_page.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

struct CliRun {
  int status;
  std::string out;
};

// Runs the tool with the given arguments; stdout is captured, stderr goes to a file.
CliRun run_cli(const std::string& args, const std::string& err_file = "/dev/null") {
  const std::string command = std::string(VANTOREL_CLI) + " " + args + " 2>" + err_file;
  FILE* pipe = popen(command.c_str(), "r");
  CliRun run{-1, {}};
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

struct ReadPageCli : ::testing::Test {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantorel-cli-test-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
};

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

TEST_F(ReadPageCli, KeepsTheCountWhenThePageHasNoFigure) {
  const CliRun run = run_cli("read-page " + write("empty.html", ""));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "count\tkeep\n");
}

TEST_F(ReadPageCli, UnreadableFileExitsTwoWithAMessage) {
  const std::string err = (dir / "err.txt").string();
  for (const std::string& target : {(dir / "missing.html").string(), dir.string()}) {
    const CliRun run = run_cli("read-page " + target, err);
    EXPECT_EQ(run.status, 2) << target;
    EXPECT_EQ(run.out, "");
    std::ifstream in(err);
    std::string message;
    std::getline(in, message);
    EXPECT_NE(message.find("cannot read '" + target + "'"), std::string::npos) << message;
  }
}

TEST_F(ReadPageCli, HelpAndBadUsage) {
  const CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("read-page [--raw] FILE"), std::string::npos);
  EXPECT_EQ(run_cli("read-page").status, 1);
  EXPECT_EQ(run_cli("no-such-command").status, 1);
}

TEST_F(ReadPageCli, RealPageGivesItsFigure) {
  const std::filesystem::path page =
      std::filesystem::path(VANTOREL_SERP_DIR) / "baidu-2015-german.html";
  if (!std::filesystem::exists(page)) GTEST_SKIP() << page << " not found; skipped";
  const CliRun run = run_cli("read-page " + page.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "count\tset\t4710\n");
}

}  // namespace
}  // namespace vantorel
