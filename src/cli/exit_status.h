// The exit statuses that `vantorel-cli crawl` and `vantorel-cli batch` share, and the words
// both helps give them.
#pragma once

namespace vantorel::cli {

enum ExitStatus : int {
  kCompleted = 0,       // the crawl completed
  kRefused = 1,         // bad arguments, a blank seed, an output refused, or another error
  kStopped = 3,         // stopped by --max-time or a signal
  kServiceRefused = 4,  // ended without the answers the crawl needs from the search service
};

inline constexpr const char* kExitStatusHelp =
    "exit status: 0 completed; 1 bad arguments, a blank seed, an output that is refused, or\n"
    "another error; 3 stopped by --max-time or a signal (the table so far is written); 4 ended\n"
    "without the answers the crawl needs from the search service (it insisted on its\n"
    "verification page, or could not be reached from the first request; the table so far is\n"
    "written, but an empty one does not replace an existing table)\n";

}  // namespace vantorel::cli
