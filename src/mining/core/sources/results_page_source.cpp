/*
 * Turns a keyword into a search address and the reply into related keywords plus an optional
 * count. Both verification checks come before the page reader, and either one ends the reading
 * with only blocked set.
 */
#include "mining/core/sources/results_page_source.h"

#include "mining/core/blocked_page.h"
#include "mining/core/reader_chain.h"
#include "mining/core/search_service.h"

namespace vantorel {
namespace {

class ResultsPageSource final : public KeywordSource {
 public:
  explicit ResultsPageSource(std::string host) : host_(std::move(host)) {}
  RowSource origin() const override { return RowSource::related; }
  const std::string& host() const override { return host_; }
  std::string address(std::string_view keyword) const override {
    return search_address(host_, keyword);
  }
  SourceReading read(PageReply reply) const override {
    SourceReading out;
    if (is_verification_address(reply.final_url, host_)) {
      out.blocked = true;
      return out;
    }
    const std::string page = normalise_page(std::move(reply.body));
    if (is_verification_page(page)) {
      out.blocked = true;
      return out;
    }
    PageReading reading = default_page_reader().read(page);
    out.keywords = std::move(reading.related);
    out.dropped = static_cast<std::int32_t>(reading.dropped);
    // Left unset when the page shows no count, so a caller can tell the two cases apart.
    if (reading.count.set) out.count = std::move(reading.count.value);
    return out;
  }

 private:
  std::string host_;
};

}  // namespace

std::unique_ptr<KeywordSource> make_results_page_source(const SourceSetup& setup) {
  // With no results page in the list, the suggestions source, which suggest_only also turns on,
  // comes first.
  if (setup.settings.suggest_only) return nullptr;
  return std::make_unique<ResultsPageSource>(setup.baiduhost);
}

}  // namespace vantorel
