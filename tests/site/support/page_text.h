// Reading the site's GBK pages in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::site_test {

// The five character references the site writes, back to their characters.
std::string unescape_markup(std::string_view text);

// The text between the first `open` and the next `close` after it.
std::optional<std::string> between(std::string_view page, std::string_view open,
                                   std::string_view close);

// GBK bytes of UTF-8 text (shorthand for the core's converter).
std::string g(std::string_view utf8);

}  // namespace vantorel::site_test
