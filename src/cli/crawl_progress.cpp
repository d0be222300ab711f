#include "cli/crawl_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "mining/core/suffix_table.h"

namespace vantorel::cli {
namespace {

std::string requests_text(const Crawl::Requests& r) {
  return std::to_string(r.asked) + "/" + std::to_string(r.answered);
}

// What the crawl is walking now: the rows, the suffixes (which of them), or both.
std::string phase_text(const Crawl& crawl) {
  const std::string suffix =
      "suffix " + std::to_string(crawl.suffixindex) + "/" + std::to_string(kSuffixCount);
  if (crawl.walk_timer_on && crawl.expansion_timer_on) return "walk+" + suffix;
  if (crawl.expansion_timer_on) return suffix;
  return "walk";
}

// The terminal's width, so that the line rewritten in place never wraps; 0 when unknown.
std::size_t terminal_columns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace

ProgressLine::ProgressLine() : terminal_(::isatty(STDERR_FILENO) == 1) {}

std::string ProgressLine::line(const Crawl& crawl, std::size_t in_flight, double elapsed) const {
  const Frontier::Record& r = crawl.record();
  const Crawl::Requests pages = crawl.page_requests();
  const Crawl::Requests suggestions = crawl.suggestion_requests();
  const int rows = crawl.table().row_count();
  const double answered = static_cast<double>(pages.answered + suggestions.answered);
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f/s", elapsed > 0 ? answered / elapsed : 0.0);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1fs", elapsed);
  // Rows whose page the walk has not reached; none once the crawl has completed.
  const int left =
      crawl.end() == CrawlEnd::completed || rows <= crawl.walkindex ? 0 : rows - crawl.walkindex;
  std::string text = "rows " + std::to_string(rows) + "  left " + std::to_string(left) +
                     "  pages " + requests_text(pages);
  // Suggestions only for a crawl that asks for them.
  if (suggestions.asked > 0 || crawl.settings().suggest || crawl.settings().suggest_only)
    text += "  suggestions " + requests_text(suggestions);
  text += "  " + std::string(rate) + "  " + phase_text(crawl) + "  in flight " +
          std::to_string(in_flight) + "  failed " + std::to_string(crawl.failed());
  // Related searches dropped from oversized pages are shown only when there are some.
  if (crawl.dropped() > 0) text += "  dropped " + std::to_string(crawl.dropped());
  if (crawl.excluded() > 0) text += "  excluded " + std::to_string(crawl.excluded());
  // Verification pages, so that blocked is told from empty; the pace while it is slowed down
  // after them.
  text += "  verification " + std::to_string(r.verification_pages);
  if (crawl.pace() > 1) text += "  pace 1/" + std::to_string(crawl.pace());
  text += "  pauses " + std::to_string(pauses_) + "  elapsed " + seconds;
  return text;
}

void ProgressLine::show(const Crawl& crawl, std::size_t in_flight, double elapsed, bool last) {
  const auto now = std::chrono::steady_clock::now();
  const auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::seconds(5);
  if (!last && now - shown_ < every) return;
  shown_ = now;
  std::string text = line(crawl, in_flight, elapsed);
  if (!terminal_) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  const std::size_t columns = terminal_columns();
  if (columns > 1 && text.size() >= columns) text.resize(columns - 1);
  std::fprintf(stderr, "\r%s\x1b[K%s", text.c_str(), last ? "\n" : "");
}

void ProgressLine::summary(const Crawl& crawl, const std::string& why, double elapsed,
                           const std::string& written) const {
  const Frontier::Record& r = crawl.record();
  const Crawl::Requests pages = crawl.page_requests();
  const Crawl::Requests suggestions = crawl.suggestion_requests();
  std::fprintf(stderr,
               "vantorel-cli crawl: %s; table of %d; results pages read %llu, verification pages "
               "%llu, pages given up %d; requests asked/answered: pages %s, suggestions %s; "
               "pauses %d; time %.1fs; %s\n",
               why.c_str(), crawl.table().row_count(),
               static_cast<unsigned long long>(r.pages_read),
               static_cast<unsigned long long>(r.verification_pages), crawl.failed(),
               requests_text(pages).c_str(), requests_text(suggestions).c_str(), pauses_, elapsed,
               written.empty() ? "no table written" : ("written to " + written).c_str());
  // What the walk's limits held back, when it has any.
  const WalkLimits& limits = crawl.settings().limits;
  if (!limits.exclude.empty()) {
    std::fprintf(stderr, "vantorel-cli crawl: keywords kept out by --exclude %lld\n",
                 static_cast<long long>(crawl.excluded()));
  }
  if (crawl.rows_full()) {
    std::fprintf(stderr, "vantorel-cli crawl: --max-rows %d reached; no row was added past it\n",
                 limits.max_rows);
  }
}

void ProgressLine::service_refuses(ServiceRefusal why) {
  if (!refused_) refused_ = why;
}

void ProgressLine::status_changed(const CrawlStatus& status) {
  if (status.kind == CrawlStatus::Kind::verifying) {
    const std::string session = browser_session ? browser_session() : std::string();
    std::fprintf(stderr,
                 "%ssearch service asks for a security verification: complete it in the "
                 "browser window%s%s%s\n",
                 terminal_ ? "\r\x1b[K" : "", session.empty() ? "" : " (WebDriver session ",
                 session.c_str(), session.empty() ? "" : ")");
  }
  const bool pausing = status.kind == CrawlStatus::Kind::paused;
  if (pausing && !pausing_) {
    ++pauses_;
    const char* why = status.pause == PauseReason::outage
                          ? "search service out of reach"
                          : "search service asks for a security verification";
    std::fprintf(stderr, "%s%s: pausing %d s\n", terminal_ ? "\r\x1b[K" : "", why, status.seconds);
  }
  pausing_ = pausing;
}

}  // namespace vantorel::cli
