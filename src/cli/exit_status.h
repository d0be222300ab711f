// The exit statuses of vantorel-cli, one list for every subcommand and its help.
#pragma once

namespace vantorel::cli {

enum ExitStatus : int {
  kExitCompleted = 0,     // the work was done (a crawl completed)
  kExitBadArguments = 1,  // bad arguments, a blank seed, or output (or a journal) refused
  kExitUnreadable = 2,    // read-page: an input that cannot be read, or is too large
  kExitStopped = 3,       // crawl, batch: stopped by --max-time or a signal; tables written
  kExitNoService = 4,     // crawl, batch: ended without the answers needed from the service
};

// The help's lines for the statuses a subcommand uses (all of them for the tool's own).
constexpr const char* kExitStatusHelpAll =
    "exit status:\n"
    "  0  completed\n"
    "  1  bad arguments, an empty or blank seed, or output or journal refused (the reason is\n"
    "     on stderr)\n"
    "  2  read-page: the input cannot be read, is not a file or is larger than 16 MiB\n"
    "  3  crawl: stopped by --max-time or a signal (the table found so far is written)\n"
    "  4  crawl: ended without the answers it needed from the search service (unreachable\n"
    "     from the first request, or its verification page insisted on); the table so far\n"
    "     is written, but an empty one does not replace an existing --out file\n"
    "  batch shares crawl's statuses, said of the whole batch (see vantorel-cli batch --help)\n";

constexpr const char* kExitStatusHelpCrawl =
    "exit status:\n"
    "  0  the crawl completed and its table was written\n"
    "  1  bad arguments, an empty or blank seed, or output or journal refused (the reason is\n"
    "     on stderr)\n"
    "  3  stopped by --max-time or a signal (the table found so far is written)\n"
    "  4  ended without the answers it needed from the search service (unreachable from the\n"
    "     first request, or its verification page insisted on); the table so far is written,\n"
    "     but an empty one does not replace an existing --out file\n";

// crawl's statuses, said of a batch; each seed's crawl ends with crawl's own, kept in the
// manifest.
constexpr const char* kExitStatusHelpBatch =
    "exit status (crawl's, said of the whole batch; each seed's crawl ends with crawl's own,\n"
    "kept in the manifest):\n"
    "  0  every seed's crawl completed and its table was written\n"
    "  1  bad arguments, a seed file that cannot be read or holds no seed, a folder that\n"
    "     cannot be used, or a seed whose table or journal was refused (the reason is on\n"
    "     stderr)\n"
    "  3  stopped by a signal, or a seed's crawl stopped by --max-time (the tables found so\n"
    "     far are written)\n"
    "  4  some seeds' crawls ended without the answers they needed from the search service,\n"
    "     at their last attempt\n";

constexpr const char* kExitStatusHelpReadPage =
    "exit status:\n"
    "  0  the page was read and what it yields written\n"
    "  1  bad arguments, or standard output cannot be written\n"
    "  2  the input cannot be read, or is larger than 16 MiB (files, devices and standard\n"
    "     input alike)\n";

}  // namespace vantorel::cli
