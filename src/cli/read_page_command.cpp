// read-page: what the page reader makes of one saved page, so a user can see when the
// service's markup has changed.
#include <unistd.h>

#include <cstdio>

#include "app/core/atomic_file.h"
#include "cli/commands.h"
#include "mining/core/page_reader.h"
#include "mining/core/table_reader.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

constexpr const char* kReadPageUsage =
    "usage: vantorel-cli read-page [--raw] [--reader auto|line|table] FILE\n"
    "       vantorel-cli read-page --help\n";

}  // namespace

int read_page(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kReadPageUsage, stdout);
    return 0;
  }
  static const BaiduLineReader line_reader;
  static const BaiduTableReader table_reader;
  bool raw = false;
  const PageReader* reader = &default_page_reader();
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--reader") {
      const std::string name = i + 1 < args.size() ? args[++i] : "";
      if (name == "auto") {
        reader = &default_page_reader();
      } else if (name == "line") {
        reader = &line_reader;
      } else if (name == "table") {
        reader = &table_reader;
      } else {
        std::fprintf(stderr, "vantorel-cli read-page: --reader takes auto, line or table\n");
        return 1;
      }
    } else if (path.empty() && (arg == "-" || !arg.starts_with("-"))) {
      path = arg;
    } else {
      std::fprintf(stderr, "vantorel-cli read-page: unexpected argument '%s'\n", arg.c_str());
      return 1;
    }
  }
  if (path.empty()) {
    std::fputs(kReadPageUsage, stderr);
    return 1;
  }

  std::string body;
  try {
    body = path == "-" ? read_file(STDIN_FILENO, path) : read_file(path);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli read-page: cannot read %s\n", e.what());
    return 2;
  }

  const std::string page = normalise_page(std::move(body));
  const PageReading reading = reader->read(page);
  auto text = [raw](const std::string& gbk_text) { return raw ? gbk_text : gbk_to_utf8(gbk_text); };

  std::string out;
  out += reading.count.set ? "count\tset\t" + text(reading.count.value) + "\n" : "count\tkeep\n";
  for (const std::string& keyword : reading.related) out += "kw\t" + text(keyword) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vantorel::cli
