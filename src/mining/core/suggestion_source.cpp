/*
 * Picks the suggestion form from the host settings and writes the request address in that form's
 * encoding.
 */
#include "mining/core/suggestion_source.h"

#include "app/core/host_settings.h"
#include "text/bytes.h"
#include "text/gbk_codec.h"

namespace vantorel {

SuggestionSource suggestion_source(std::string_view baiduhost, std::string_view suggesthost) {
  if (suggesthost.empty()) return {SuggestionForm::sugrec, std::string(baiduhost)};
  return {SuggestionForm::su, std::string(suggesthost)};
}

std::string suggestion_address(const SuggestionSource& source, std::string_view keyword) {
  std::string out = host_origin(source.host);
  // The bytes sent differ by form: 中 goes as E4 B8 AD in the JSON form and as D6 D0 in the script
  // form.
  if (source.form == SuggestionForm::sugrec) {
    out += "/sugrec?prod=pc&wd=";
    out += percent_encode(gbk_to_utf8(keyword), PercentKeep::none);
  } else {
    out += "/su?wd=";
    out += percent_encode(keyword, PercentKeep::none);
    out += "&cb=window.baidu.sug";
  }
  return out;
}

}  // namespace vantorel
