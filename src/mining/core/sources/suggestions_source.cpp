/*
 * Asks for a keyword's suggestions and reads the answer in the form fixed when the source was
 * made. The one SuggestionSource it keeps decides host, address, charset handling and reader, so
 * these agree. A reply is checked for the verification page first, then brought to GBK if the
 * script form came as UTF-8, then handed to the reader.
 */
#include "mining/core/sources/suggestions_source.h"

#include <string>

#include "mining/core/blocked_page.h"
#include "mining/core/page_reader.h"
#include "mining/core/suggestion_reader.h"
#include "mining/core/suggestion_source.h"
#include "text/case_fold.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// The charset a Content-Type names, lower-cased; empty when it names none.
std::string named_charset(std::string_view content_type) {
  const std::string lowered = fold_case(content_type, FoldWidth::ascii);
  const std::size_t at = lowered.find("charset=");
  if (at == std::string::npos) return {};
  // For "text/html; charset=UTF-8", at is 11 and the value starts at 19. With no ';' after it,
  // find gives npos, and substr cuts the huge count down to the end of the text.
  std::string value = lowered.substr(at + 8, lowered.find(';', at) - (at + 8));
  std::erase_if(value, [](char c) { return c == '"' || c == '\'' || c == ' ' || c == '\t'; });
  return value;
}

class SuggestionsSource final : public KeywordSource {
 public:
  explicit SuggestionsSource(SuggestionSource where) : where_(std::move(where)) {}
  RowSource origin() const override { return RowSource::suggestion; }
  const std::string& host() const override { return where_.host; }
  std::string address(std::string_view keyword) const override {
    return suggestion_address(where_, keyword);
  }
  SourceReading read(PageReply reply) const override {
    SourceReading out;
    // Served the verification page instead: as for a results page, nothing may be read.
    out.blocked = is_verification_address(reply.final_url, where_.host) ||
                  (reply.body.size() <= kSuggestionAnswerLimit &&
                   is_verification_page(normalise_page(reply.body)));
    // A body over the limit skips the page check above and is refused by the reader too, so it
    // gives no keywords without counting as blocked by its content.
    if (!out.blocked) {
      // The script form is GBK unless its Content-Type names UTF-8 (the JSON form is UTF-8).
      if (where_.form == SuggestionForm::su) {
        const std::string charset = named_charset(reply.content_type);
        if (charset == "utf-8" || charset == "utf8") reply.body = utf8_to_gbk(reply.body);
      }
      std::size_t shortened = 0;
      out.keywords = suggestion_reader(where_.form).read(reply.body, &shortened);
      out.dropped = static_cast<std::int32_t>(shortened);
    }
    return out;
  }

 private:
  SuggestionSource where_;
};

}  // namespace

std::unique_ptr<KeywordSource> make_suggestions_source(const SourceSetup& setup) {
  // Either setting is enough; the source is left off only when both are off.
  if (!setup.settings.suggest && !setup.settings.suggest_only) return nullptr;
  return std::make_unique<SuggestionsSource>(suggestion_source(setup.baiduhost, setup.suggesthost));
}

}  // namespace vantorel
