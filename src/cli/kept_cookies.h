// The search service's cookies between runs of a crawling subcommand: those kept from earlier
// runs, then any the user brought from a browser, and the cookie file written again as the
// crawl goes. Their values are never written anywhere but the cookie file.
#pragma once

#include <string>

#include "mining/run/fetch_service.h"

namespace vantorel::cli {

class KeptCookies {
 public:
  // `command` names the subcommand in its messages; `after_line` starts a warning on a line of
  // its own, for a progress line that a terminal rewrites in place.
  KeptCookies(std::string command, bool after_line);

  // Gives `fetch` the kept cookies (a cookie file that cannot be read is said, and the crawl
  // goes on without it), then those of `import_file` when one is named. False, with the reason
  // said, when that file cannot be read or holds no cookie of the service.
  bool load(FetchService& fetch, const std::string& import_file);
  // Writes `fetch`'s cookies to the cookie file; a failure is said once.
  void keep(FetchService& fetch);

 private:
  std::string command_;
  bool after_line_;
  std::string file_;
  bool load_warned_ = false;
  bool keep_warned_ = false;
};

}  // namespace vantorel::cli
