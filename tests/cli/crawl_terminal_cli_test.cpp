// The table of vantorel-cli crawl on standard output: UTF-8 on a terminal (a pseudo-terminal
// here, as a user's terminal window is), the form's own GBK bytes to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书"}, "9"}},
    {"工具箱", {{}, "3"}},
    {"工具书", {{}, "5"}},
};
constexpr const char* kTable = "序号,关键词,百度收录量\r\n1,工具箱,3\r\n2,工具书,5\r\n";

// A pseudo-terminal: the program writes to its far end, this reads what it shows.
class Terminal {
 public:
  Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    name_ = ::ptsname(master_);
    // Kept open here, so that what the program wrote stays readable after it exits.
    far_end_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (far_end_ >= 0) ::close(far_end_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return far_end_ >= 0; }
  const std::string& name() const { return name_; }
  // Everything shown so far, without the carriage returns the terminal adds.
  std::string shown() {
    std::string text;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

 private:
  int master_;
  int far_end_ = -1;
  std::string name_;
};

TEST(CrawlTerminalCli, TheTableIsUtf8OnATerminalAndGbkToAFile) {
  const testing::TempDir dir;
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "file");
    Terminal tty;
    ASSERT_TRUE(tty.ok()) << "no pseudo-terminal";
    SearchService service(kGraph);
    Subprocess cli(
        VANTOREL_CLI, {"crawl", "--seed", "工具", "--delay", "100", "--no-suffix"},
        {{"VANTOREL_BAIDU_HOST", service.host()}},
        Subprocess::Streams{"/dev/null", terminal ? tty.name() : dir / "stdout", dir / "stderr"});
    ASSERT_EQ(cli.wait(), 0) << Subprocess::slurp(dir / "stderr");
    if (terminal) {
      std::string expected = kTable;
      expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
      EXPECT_EQ(tty.shown(), expected);
    } else {
      EXPECT_EQ(Subprocess::slurp(dir / "stdout"), gbk(kTable));
    }
  }
}

}  // namespace
}  // namespace vantorel
