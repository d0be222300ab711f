// Request header lines as the list curl takes, freed with the list.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace vantorel {

using CurlList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// The lines in their order. Curl writes a Host line of its own, or the first custom one,
// straight after the request line. When the lines hold a "Host: ..." line, an empty "Host:"
// goes first in the list: it tells curl to write no Host line there, so the given one goes
// out in its place among the others. Throws std::bad_alloc.
CurlList header_list(const std::vector<std::string>& lines);

}  // namespace vantorel
