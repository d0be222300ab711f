// read-page: what the page reader makes of one saved page, so a user can see when the
// service's markup has changed.
#include <unistd.h>

#include <cstdio>

#include "app/core/atomic_file.h"
#include "cli/commands.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"
#include "net/get_pool.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

constexpr const char* kReadPageUsage =
    "usage: vantorel-cli read-page [--raw] [--reader auto|container|line|table] FILE\n"
    "       vantorel-cli read-page --help\n"
    "  --raw        write keyword and count bytes as the GBK text holds them\n"
    "  --reader R   auto (default): the readers in the crawl's order; container: the links of\n"
    "               the container at the foot of the results (id rs_new, or relativewords on\n"
    "               mobile pages); line: the links that end a line of the block after the\n"
    "               related-search heading; table: the links of the first table of the block\n";

}  // namespace

int read_page(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kReadPageUsage, stdout);
    return 0;
  }
  bool raw = false;
  const PageReader* reader = &default_page_reader();
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "--reader") {
      const std::string name = i + 1 < args.size() ? args[++i] : "";
      reader = page_reader_named(name);
      if (reader == nullptr) {
        std::string names;
        for (const std::string_view n : page_reader_names())
          names += (names.empty() ? "" : ", ") + std::string(n);
        std::fprintf(stderr, "vantorel-cli read-page: --reader takes %s\n", names.c_str());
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
    // No page the crawl would take is larger than the pool's body limit: a device or a pipe
    // that never ends is refused at it, not read until memory runs out.
    const std::size_t limit = GetLimits{}.max_body;
    body = path == "-" ? read_file(STDIN_FILENO, path, limit) : read_file(path, limit);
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
