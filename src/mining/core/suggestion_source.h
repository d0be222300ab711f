// Where a crawl asks for the search box's suggestions: the JSON form on the search host, or
// the script form on a host of its own when one is set.
#pragma once

#include <string>
#include <string_view>

#include "mining/core/suggestion_reader.h"

namespace vantorel {

struct SuggestionSource {
  SuggestionForm form = SuggestionForm::sugrec;
  std::string host;  // a host setting: "host[:port]", or with its scheme before it
};

// The JSON form on `baiduhost` when `suggesthost` is empty, else the script form there.
SuggestionSource suggestion_source(std::string_view baiduhost, std::string_view suggesthost);

// The address of a keyword's suggestions (the keyword in GBK). The JSON form takes the keyword
// in UTF-8, as its answer is: host_origin(host) + "/sugrec?prod=pc&wd=" + the UTF-8 bytes
// encoded; the script form in GBK: "/su?wd=" + the GBK bytes encoded + "&cb=window.baidu.sug".
// Every byte is encoded, as in the search address.
std::string suggestion_address(const SuggestionSource& source, std::string_view keyword);

}  // namespace vantorel
