#include "cli/kept_cookies.h"

#include <cstdio>
#include <optional>

#include "app/core/atomic_file.h"
#include "app/core/host_settings.h"

namespace vantorel::cli {
namespace {

// What an import found wrong, or nothing.
std::optional<std::string> import_fault(const CookieImport& found, const std::string& file) {
  switch (found.fault) {
    case CookieImportFault::none:
      return std::nullopt;
    case CookieImportFault::not_cookies:
      return "'" + file + "' is neither a cookies.txt file nor a Cookie line";
    case CookieImportFault::no_cookie:
      return "'" + file + "' holds no cookie of " +
             service_cookie_domain(host_settings().baiduhost);
  }
  return std::nullopt;
}

}  // namespace

KeptCookies::KeptCookies(std::string command, bool after_line)
    : command_(std::move(command)), after_line_(after_line), file_(cookie_file_path()) {}

bool KeptCookies::load(FetchService& fetch, const std::string& import_file) {
  try {
    fetch.load_cookies(file_);
  } catch (const FileError& e) {
    if (!load_warned_) {
      std::fprintf(stderr, "vantorel-cli %s: %s; going on without the kept cookies\n",
                   command_.c_str(), e.what());
    }
    load_warned_ = true;
  }
  if (import_file.empty()) return true;
  try {
    const CookieImport found = fetch.import_cookies(import_file, host_settings().baiduhost);
    if (const std::optional<std::string> fault = import_fault(found, import_file)) {
      std::fprintf(stderr, "vantorel-cli %s: %s\n", command_.c_str(), fault->c_str());
      return false;
    }
  } catch (const FileError& e) {
    std::fprintf(stderr, "vantorel-cli %s: %s\n", command_.c_str(), e.what());
    return false;
  }
  return true;
}

void KeptCookies::keep(FetchService& fetch) {
  try {
    fetch.save_cookies(file_);
  } catch (const FileError& e) {
    if (!keep_warned_) {
      std::fprintf(stderr, "%svantorel-cli %s: %s; the cookies are not kept\n",
                   after_line_ ? "\n" : "", command_.c_str(), e.what());
    }
    keep_warned_ = true;
  }
}

}  // namespace vantorel::cli
