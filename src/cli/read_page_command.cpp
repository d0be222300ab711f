// read-page: what the page reader makes of one saved page, so a user can see when the
// service's markup has changed.
#include <unistd.h>

#include <cstdio>

#include "app/core/atomic_file.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "mining/core/page_reader.h"
#include "mining/core/reader_chain.h"
#include "net/get_pool.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {
namespace {

constexpr const char* kReadPageSynopsis =
    "usage: vantorel-cli read-page [--raw] [--reader auto|container|line|table] FILE\n"
    "       vantorel-cli read-page --help\n";

struct ReadPageOptions {
  bool raw = false;
  const PageReader* reader = &default_page_reader();
};

std::string reader_names() {
  std::string names;
  for (const std::string_view n : page_reader_names())
    names += (names.empty() ? "" : ", ") + std::string(n);
  return names;
}

OptionTable read_page_option_table(ReadPageOptions& o) {
  return {
      flag_row("--raw", "Write the keyword and count bytes as the GBK text holds them.", o.raw),
      {"--reader", "R",
       "auto: the readers in the crawl's order (container when the page has one, else line, "
       "and table when line finds none); container: the links of the container at the foot "
       "of the results (id rs_new, or relativewords on mobile pages); line: the links that end "
       "a line of the block after the related-search heading; table: the links of the first "
       "table of the block.",
       reader_names(), "auto",
       [&o](const std::string& v) -> std::optional<std::string> {
         const PageReader* reader = page_reader_named(v);
         if (!reader) return "takes " + reader_names();
         o.reader = reader;
         return std::nullopt;
       }},
  };
}

}  // namespace

std::string read_page_help(bool exit_statuses) {
  ReadPageOptions unused;
  return std::string(kReadPageSynopsis) +
         "\nReads FILE (- for standard input, at most 16 MiB) as a received results page and "
         "prints\nwhat it yields: first 'count<TAB>set<TAB>VALUE' or 'count<TAB>keep' (the "
         "result count a\nrow request would get), then 'kw<TAB>KEYWORD' for each related "
         "search in page order.\nText is UTF-8 unless --raw.\n\noptions:\n" +
         option_help(read_page_option_table(unused)) +
         (exit_statuses ? std::string("\n") + kExitStatusHelpReadPage : std::string());
}

int read_page(const std::vector<std::string>& args) {
  ReadPageOptions options;
  ParsedLine line;
  const std::optional<std::string> error =
      parse_options(read_page_option_table(options), args, line, 1);
  if (line.help) {
    std::fputs(read_page_help(true).c_str(), stdout);
    return kExitCompleted;
  }
  if (error || line.operands.empty()) {
    std::fprintf(stderr, "vantorel-cli read-page: %s\n%s",
                 error ? error->c_str() : "FILE is required", kReadPageSynopsis);
    return kExitBadArguments;
  }
  const std::string& path = line.operands.front();
  const bool raw = options.raw;
  const PageReader* reader = options.reader;

  std::string body;
  try {
    // No page the crawl would take is larger than the pool's body limit: a device or a pipe
    // that never ends is refused at it, not read until memory runs out.
    const std::size_t limit = GetLimits{}.max_body;
    body = path == "-" ? read_file(STDIN_FILENO, path, limit) : read_file(path, limit);
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli read-page: cannot read %s\n", e.what());
    return kExitUnreadable;
  }

  const std::string page = normalise_page(std::move(body));
  const PageReading reading = reader->read(page);
  auto text = [raw](const std::string& gbk_text) { return raw ? gbk_text : gbk_to_utf8(gbk_text); };

  std::string out;
  out += reading.count.set ? "count\tset\t" + text(reading.count.value) + "\n" : "count\tkeep\n";
  for (const std::string& keyword : reading.related) out += "kw\t" + text(keyword) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitCompleted : kExitBadArguments;
}

}  // namespace vantorel::cli
