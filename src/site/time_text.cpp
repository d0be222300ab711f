/*
 * Reads the clock in whole seconds and formats such values in the process's local time zone
 * through one shared helper.
 */
#include "site/time_text.h"

#include <ctime>

namespace vantorel::site {
namespace {

std::string format(std::int64_t seconds, const char* pattern) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The _r form writes into our own struct, so threads formatting at once share no static result.
  localtime_r(&t, &local);
  char buffer[64];
  const std::size_t n = std::strftime(buffer, sizeof buffer, pattern, &local);
  return std::string(buffer, n);
}

}  // namespace

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string date_text(std::int64_t seconds) { return format(seconds, "%Y-%m-%d"); }
std::string date_time_text(std::int64_t seconds) { return format(seconds, "%Y-%m-%d %H:%M:%S"); }
std::string log_time_text(std::int64_t seconds) { return format(seconds, "%Y-%m-%dT%H:%M:%S"); }

}  // namespace vantorel::site
