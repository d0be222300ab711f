// The options of `vantorel-cli crawl` that shape a crawl, as a batch takes them for every one
// of its seeds; where a crawl reads and writes (--seed, --out, --journal, --resume) is the
// batch's to say.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/core/export_formats.h"

namespace vantorel::cli {

struct SeedCrawlOptions {
  int delay = 0;
  bool expansion = true;
  bool filter = true;
  bool suggest = false;
  bool suggest_only = false;
  const ExportForm* format = nullptr;
  std::optional<double> max_time;  // for each seed's crawl
  std::optional<int> pause;        // first pause after a blocked page, in seconds
  std::string cookies;             // cookies exported from a browser to import, or empty
};

// Parses the crawl's options as `vantorel-cli crawl` does; returns what is wrong, if anything.
std::optional<std::string> parse_seed_crawl_options(const std::vector<std::string>& args,
                                                    SeedCrawlOptions& options);

}  // namespace vantorel::cli
