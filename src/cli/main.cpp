// vantorel-cli: the keyword miner's work without windows.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: vantorel-cli COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  read-page [--raw] [--reader auto|container|line|table] FILE\n"
    "                           read FILE as a received results page and print what it yields:\n"
    "                           first 'count<TAB>set<TAB>VALUE' or 'count<TAB>keep' (the result\n"
    "                           count a row request would get), then 'kw<TAB>KEYWORD' for each\n"
    "                           related search in page order. Text is UTF-8; with --raw the\n"
    "                           keyword and count bytes are written as the GBK text holds them.\n"
    "    --reader R             container: the links of the container at the foot of the\n"
    "                           results (id rs_new, or relativewords on mobile pages); line:\n"
    "                           links that end a line of the block after the related-search\n"
    "                           heading; table: the links of the first table of the block;\n"
    "                           auto (default, as the crawl reads): container when the page\n"
    "                           has one, else line, and table when line finds none\n"
    "\n"
    "  crawl --seed TEXT [OPTIONS]\n"
    "  crawl --resume FILE [OPTIONS]\n"
    "                           crawl from the seed (UTF-8) until the crawl completes, then\n"
    "                           write the table (GBK, CR LF). Progress goes to stderr.\n"
    "    --delay MS             walk period, 100 to 10000 (default 500); the suffix\n"
    "                           expansion runs at twice the period\n"
    "    --no-suffix            no suffix expansion\n"
    "    --no-filter            keep related searches that do not contain the seed\n"
    "    --suggest              also ask for the search box's suggestions of every keyword\n"
    "                           whose page is asked for, and add them as rows\n"
    "    --suggest-only         walk by the search box's suggestions alone: no results\n"
    "                           page is asked for, counts stay 0 (kept by --resume)\n"
    "    --out FILE             write to FILE (default: standard output); checked before the\n"
    "                           crawl, a symbolic link followed, a folder, device or pipe\n"
    "                           refused\n"
    "    --format F             csv (default), txt or txt-header\n"
    "    --max-time SECONDS     stop after this long (decimal digits, a point allowed) and\n"
    "                           write what was found\n"
    "    --pause SECONDS        first pause after a blocked page, 1 to 900 (default 60); it\n"
    "                           doubles while pages stay blocked, up to 900\n"
    "    --journal FILE         record the crawl in FILE as it goes\n"
    "    --resume FILE          go on with the crawl recorded in FILE, with its seed and\n"
    "                           settings, and go on recording in it (not with --seed or\n"
    "                           --journal)\n"
    "    --cookies FILE         import cookies exported from a browser (a cookies.txt file,\n"
    "                           or a file holding one Cookie: line); only the search\n"
    "                           service's domain's are taken. The service's cookies are kept\n"
    "                           in $XDG_STATE_HOME/vantorel/cookies.txt (0600) between crawls\n"
    "\n"
    "  COMMAND --help           show the command's usage\n"
    "  --help                   show this help\n"
    "  --version                show the version\n"
    "\n"
    "exit status: 0 done (crawl completed), 1 error or bad usage, 2 a file that cannot be\n"
    "read, 3 crawl stopped by --max-time or a signal (the table is still written), 4 the\n"
    "search service would not answer as the crawl needs (it insisted on its verification\n"
    "page, or could not be reached from the first request; the table so far is written, but\n"
    "an empty one does not replace an existing --out file)\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  if (args[0] == "--version") {
    std::puts("vantorel-cli " VANTOREL_VERSION);
    return 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "read-page") return vantorel::cli::read_page(rest);
  if (args[0] == "crawl") return vantorel::cli::crawl_in_module(rest);
  std::fprintf(stderr, "vantorel-cli: unknown command '%s' (see vantorel-cli --help)\n",
               args[0].c_str());
  return 1;
}
