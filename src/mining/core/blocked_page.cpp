/*
 * Tells the security-verification page from a results page by two independent signs: the title, or
 * the host the page was finally read from. Neither function keeps state beyond the marker text,
 * and the crawl tests the address before it reads a page's rows.
 */
#include "mining/core/blocked_page.h"

#include <string>

#include "mining/core/markup_tag.h"
#include "text/bytes.h"
#include "text/case_fold.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// The title sits near the top; a hostile page is never searched further than this.
constexpr std::size_t kTitleWindow = 64 * 1024;

std::string lower(std::string_view text) { return fold_case(text, FoldWidth::ascii); }

// The host of an address, lower-cased, without port or credentials.
std::string host_of(std::string_view address) {
  const std::size_t scheme = address.find("://");
  std::string_view rest = scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest = rest.substr(at + 1);
  }
  // A bracketed IPv6 host holds colons of its own, so it is cut at the bracket: "[::1]:8080" gives
  // "[::1]". With no closing bracket, npos + 1 wraps to 0 and the host comes out empty.
  if (!rest.empty() && rest.front() == '[') return lower(rest.substr(0, rest.find(']') + 1));
  return lower(rest.substr(0, rest.find(':')));
}

}  // namespace

bool is_verification_page(std::string_view page) {
  static const std::string marker = gbk("百度安全验证");
  const std::string_view head = page.substr(0, kTitleWindow);
  const std::size_t open = find_tag(head, "title", 0);
  if (open == std::string_view::npos) return false;
  const std::size_t start = head.find('>', open);
  if (start == std::string_view::npos) return false;
  const std::size_t end = find_tag(head, "/title", start);
  if (end == std::string_view::npos) return false;
  return trim_blanks(head.substr(start + 1, end - start - 1)) == marker;
}

bool is_verification_address(std::string_view final_url, std::string_view search_host) {
  if (final_url.empty()) return false;
  const std::string host = host_of(final_url);
  // The search host is excluded before the name tests, so a search host whose own name holds
  // "verify" does not block the crawl.
  if (host.empty() || host == host_of(search_host)) return false;
  return host.rfind("wappass.", 0) == 0 || host.find("captcha") != std::string::npos ||
         host.find("verify") != std::string::npos;
}

}  // namespace vantorel
