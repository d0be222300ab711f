// The crawl's options: one row each, read by the parser and by the help.
#include "cli/crawl_options.h"

#include "mining/core/crawl.h"
#include "mining/core/excluded_words.h"
#include "mining/core/markup_tag.h"
#include "text/gbk_codec.h"

namespace vantorel::cli {

OptionTable crawl_option_table(CrawlOptions& o) {
  using Wrong = std::optional<std::string>;
  return {
      {"--seed", "TEXT",
       "The keyword the crawl starts from (UTF-8); it must hold more than blanks.", "",
       "none (required, unless --resume is given)",
       [&o](const std::string& v) -> Wrong {
         if (!is_valid_utf8(v)) return "is not valid UTF-8";
         o.seed = utf8_to_gbk(v);
         o.seed_given = true;
         return std::nullopt;
       }},
      whole_number_row("--delay", "MS", "milliseconds",
                       "Walk period in milliseconds; the suffix expansion runs at twice the "
                       "period.",
                       CrawlSettings::kMinDelay, CrawlSettings::kMaxDelay,
                       std::to_string(CrawlSettings::kDefaultDelay),
                       [&o](long ms) { o.delay = static_cast<int>(ms); }),
      flag_row("--no-suffix", "No suffix expansion: only the related searches are walked.",
               o.expansion, false),
      flag_row("--no-filter", "Keep related searches that do not contain the seed.", o.filter,
               false),
      flag_row("--suggest",
               "Also ask for the search box's suggestions of every keyword whose page is asked "
               "for, and add them as rows.",
               o.suggest),
      flag_row("--suggest-only",
               "Walk by the search box's suggestions alone: no results page is asked for, counts "
               "stay 0 (kept by --resume).",
               o.suggest_only),
      whole_number_row("--max-depth", "N", "levels",
                       "Add no keyword deeper than N: the seed's own related searches, "
                       "suggestions and expansion rows stand at depth 1, theirs at 2, and so on "
                       "(kept by --resume).",
                       1, WalkLimits::kMaxDepthLimit, "no limit",
                       [&o](long n) {
                         o.limits.max_depth = static_cast<std::int32_t>(n);
                         o.limits_given = true;
                       }),
      whole_number_row("--max-rows", "N", "rows",
                       "Add no row past N; the crawl completes once those rows are read (kept "
                       "by --resume).",
                       1, WalkLimits::kMaxRowsLimit, "no limit",
                       [&o](long n) {
                         o.limits.max_rows = static_cast<std::int32_t>(n);
                         o.limits_given = true;
                       }),
      {"--exclude", "WORDS",
       "Add no keyword holding any of these words (UTF-8, separated by commas; ASCII letters "
       "match in either case); the summary says how many keywords they kept out (kept by "
       "--resume).",
       "", "none",
       [&o](const std::string& v) -> Wrong {
         if (!is_valid_utf8(v)) return "is not valid UTF-8";
         o.limits.exclude = split_words(utf8_to_gbk(v));
         if (o.limits.exclude.empty()) return "needs at least one word";
         o.limits_given = true;
         return std::nullopt;
       }},
      file_row("--out", "FILE",
               "Write the table to FILE; checked before the crawl, a symbolic link followed, a "
               "folder, device or pipe refused.",
               "standard output", o.out),
      {"--format", "F", "The form of the table written.", export_form_names(), "csv",
       [&o](const std::string& v) -> Wrong {
         const ExportForm* form = export_form_named(v);
         if (!form) return "must be " + export_form_names();
         o.format = *form;
         return std::nullopt;
       }},
      {"--max-time", "SECONDS", "Stop after this long and write what was found.",
       "a positive number in decimal digits, a point allowed", "no limit",
       [&o](const std::string& v) -> Wrong {
         const std::optional<double> s = positive_seconds(v);
         if (!s) return "must be a positive number of seconds";
         o.max_time = *s;
         return std::nullopt;
       }},
      whole_number_row("--pause", "SECONDS", "seconds",
                       "First pause after a blocked page; it doubles while pages stay blocked, up "
                       "to the range's end.",
                       1, Crawl::kMaxPauseSeconds, std::to_string(Crawl::kFirstPauseSeconds),
                       [&o](long s) { o.pause = static_cast<int>(s); }),
      file_row("--journal", "FILE",
               "Record the crawl in FILE as it goes, so that --resume can go on with it. A bare "
               "name is a file in the current folder; missing folders are made (0700), existing "
               "ones keep their mode. A file already there is taken only when it is empty or the "
               "journal of a crawl that completed; the journal of one that did not is refused "
               "(see --resume and --force), and any other file is left as it is.",
               "a private journal in $XDG_STATE_HOME/vantorel, removed once the table is written "
               "and named when it cannot be",
               o.journal),
      flag_row("--force",
               "With --journal: start over in the journal of a crawl that has not ended.", o.force),
      file_row("--resume", "FILE",
               "Go on with the crawl recorded in FILE, with its seed and settings, and go on "
               "recording in it (not with --seed or --journal); a completed crawl's table is "
               "written without asking anything. FILE must be a regular file; nothing is made "
               "when it is missing.",
               "a new crawl", o.resume),
      file_row("--cookies", "FILE",
               "Import cookies exported from a browser (a cookies.txt file, or a file holding "
               "one Cookie: line); only the search service's domain's are taken. The service's "
               "cookies are kept in $XDG_STATE_HOME/vantorel/cookies.txt (0600) between crawls.",
               "only the kept cookies", o.cookies),
      flag_row("--browser",
               "Load the results pages in Chromium (headless), driven by chromedriver; the "
               "suggestions still go without it. Its profile, kept between crawls, is in "
               "$XDG_STATE_HOME/vantorel/browser (0700).",
               o.browser),
      flag_row("--show-browser",
               "With --browser: a visible browser window (needs a display); a verification page "
               "waits there until it is passed, and the crawl goes on by itself.",
               o.show_browser),
      {"--proxy", "URL",
       "Make every request through this proxy, in any form libcurl takes (http://host:port, "
       "socks5h://user:pass@host:port, ...); not with --browser, whose pages would not go "
       "through it.",
       "", "the machine's own address",
       [&o](const std::string& v) -> std::optional<std::string> {
         if (v.empty()) return "needs an address";
         o.proxy = v;
         return std::nullopt;
       }},
  };
}

std::optional<std::string> check_crawl_options(const CrawlOptions& o) {
  if (o.show_browser && !o.browser) return "--show-browser needs --browser";
  if (o.browser && !o.proxy.empty()) return "--proxy does not reach the browser's pages";
  if (o.force && o.journal.empty()) return "--force goes with --journal";
  if (!o.resume.empty()) {
    if (o.seed_given || !o.journal.empty())
      return "--resume takes the seed and journal from its file";
    if (o.limits_given) return "--resume takes the limits from its file";
    return std::nullopt;
  }
  if (!o.seed_given) return "--seed is required";
  // An empty or blank seed asks for nothing a person would search.
  if (trim_blanks(o.seed).empty()) return "--seed must hold a keyword, not only blanks";
  if (o.suggest && o.suggest_only) return "--suggest and --suggest-only exclude each other";
  return std::nullopt;
}

}  // namespace vantorel::cli
