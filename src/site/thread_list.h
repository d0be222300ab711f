// The table of threads shown on the home page and the account pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/thread_store.h"

namespace vantorel::site {

inline constexpr int kThreadsPerPage = 50;

// GBK markup: subject (linked), author (linked), time; `empty_utf8` when there is none.
std::string render_thread_table(const std::vector<Thread>& threads, std::string_view empty_utf8);

// A positive decimal id ("12"), or nothing for anything else.
std::optional<std::int64_t> parse_id(std::string_view text);

}  // namespace vantorel::site
