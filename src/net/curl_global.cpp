/*
 * Runs libcurl's global set-up at most once, through a function-local static.
 */
#include "net/curl_global.h"

#include <curl/curl.h>

namespace vantorel {

// The static's initialiser runs on the first call, and C++ makes concurrent first callers wait
// until it has finished.
void curl_global_once() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace vantorel
