// Times as the site stores them (seconds since the epoch) and shows them (local time).
#pragma once

#include <cstdint>
#include <string>

namespace vantorel::site {

std::int64_t now_seconds();

// "2024-05-01"
std::string date_text(std::int64_t seconds);
// "2024-05-01 08:30:05"
std::string date_time_text(std::int64_t seconds);
// "2024-05-01T08:30:05", for log lines.
std::string log_time_text(std::int64_t seconds);

}  // namespace vantorel::site
