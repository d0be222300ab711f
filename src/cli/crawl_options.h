// The options of `vantorel-cli crawl` and their table. `batch` and other subcommands that
// crawl take these rows and add their own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/option_table.h"
#include "export/core/export_formats.h"
#include "mining/core/crawl_settings.h"

namespace vantorel::cli {

struct CrawlOptions {
  std::string seed;  // GBK
  bool seed_given = false;
  int delay = CrawlSettings::kDefaultDelay;
  bool expansion = true;
  bool filter = true;
  bool suggest = false;       // ask for the search box's suggestions beside each page
  bool suggest_only = false;  // ask the suggestions alone, no results page
  std::string out;            // empty: standard output
  std::reference_wrapper<const ExportForm> format = export_form(ExportFormat::csv);
  std::optional<double> max_time;
  std::optional<int> pause;  // first pause after a blocked page, in seconds
  std::string journal;       // journal file to write, or empty
  bool force = false;        // start over in a journal of a crawl that has not ended
  std::string resume;        // journal file to go on from, or empty
  std::string cookies;       // cookies exported from a browser to import, or empty
  WalkLimits limits;         // --max-depth, --max-rows, --exclude
  bool limits_given = false;
  bool browser = false;       // results pages through Chromium
  bool show_browser = false;  // ... in a visible window
  std::string proxy;          // every request through this proxy, or empty
};

// The crawl's rows, each setting o.
OptionTable crawl_option_table(CrawlOptions& o);

// What is wrong with the options together (a seed and a resume, no seed, ...), if anything.
std::optional<std::string> check_crawl_options(const CrawlOptions& o);

}  // namespace vantorel::cli
