// The frame of every page: GBK document, header with the navigation for visitors or for the
// signed-in account, the page's own content, footer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "site/browser_sessions.h"

namespace vantorel::site {

// `title_html` and `content_html` are GBK markup built with HtmlBuilder (user texts escaped).
std::string render_page(const std::string& title_html, const std::string& content_html,
                        const std::optional<BrowserSession>& viewer);

// A page with a heading and one line of text, for results and errors.
std::string render_message_page(std::string_view title_utf8, std::string_view message_utf8,
                                const std::optional<BrowserSession>& viewer);

}  // namespace vantorel::site
