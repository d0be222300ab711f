/*
 * Builds curl's header list under one owner, so a failed append frees the lines already added.
 */
#include "net/header_list.h"

#include <new>

namespace vantorel {

CurlList header_list(const std::vector<std::string>& lines) {
  CurlList list(nullptr, curl_slist_free_all);
  auto append = [&list](const char* line) {
    curl_slist* longer = curl_slist_append(list.get(), line);
    if (!longer) throw std::bad_alloc();
    // Only the first append sets the owner; resetting to the same head later would free the list
    // in use.
    if (!list) list.reset(longer);  // appending returns the head of the list
  };
  for (const std::string& line : lines) {
    if (line.starts_with("Host: ")) {
      append("Host:");
      break;
    }
  }
  for (const std::string& line : lines) append(line.c_str());
  return list;
}

}  // namespace vantorel
