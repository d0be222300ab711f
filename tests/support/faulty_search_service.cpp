#include "support/faulty_search_service.h"

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "support/serp_page.h"

namespace vantorel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHtml = "Content-Type: text/html; charset=GBK\r\n";

// A results page of `rows` related searches "<seed>N", N from 1, each holding the seed.
std::string page_of(int rows) {
  std::vector<std::string> related;
  related.reserve(static_cast<std::size_t>(rows));
  for (int n = 1; n <= rows; ++n) related.push_back(kFaultSeed + std::to_string(n));
  return testing::serp_page(related, "100");
}

std::string redirect_to(const std::string& location) {
  return http_response("302 Found", "", "Location: " + location + "\r\n");
}

// A good page holding `related` (UTF-8), padded with a comment after its end to exactly
// `size` bytes.
std::string padded_page(const std::vector<std::string>& related, std::size_t size) {
  std::string page = testing::serp_page(related, "100");
  page += "<!--";
  page.append(size - page.size() - 3, ' ');
  page += "-->";
  return page;
}

// A results page of `count` related searches "<seed>xxxx" (four base-36 digits), each link as
// short as the line reader takes it.
std::string million_link_page(int count) {
  const std::string seed = gbk(kFaultSeed);
  std::string page =
      gbk("<html><body><div id=\"rs\"><div class=\"tt\">相关搜索</div><table><tr><th>");
  page.reserve(page.size() + static_cast<std::size_t>(count) * 15 + 64);
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int n = 0; n < count; ++n) {
    page += "\">";
    page += seed;
    for (int d = 36 * 36 * 36; d > 0; d /= 36) page += kDigits[n / d % 36];
    page += "</a>\n";
  }
  page += "          </table></div></body></html>";
  return page;
}

// A good page setting 50 new cookies of 4 KB; `answer` makes their names new.
RawStep cookie_flood_step(std::size_t answer) {
  std::string cookies;
  for (int i = 0; i < 50; ++i) {
    cookies += "Set-Cookie: f" + std::to_string(answer) + "_" + std::to_string(i) + "=" +
               std::string(4000, 'c') + "; Path=/\r\n";
  }
  return RawStep::reply(http_response("200 OK", page_of(10), std::string(kHtml) + cookies));
}

RawStep fault_step(SearchFault fault, const std::string& self, const std::string& other) {
  const std::string open_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
  switch (fault) {
    case SearchFault::slow_drip:
      return RawStep::streamed(open_head + "\r\n", {"x", 8ms, 0, {}, false});
    case SearchFault::reset_mid_body:
      return RawStep::streamed(open_head + "Content-Length: 1000000\r\n\r\n",
                               {std::string(1000, 'x'), 10ms, 20, {}, true});
    case SearchFault::endless_body:
      return RawStep::streamed(open_head + "\r\n", {std::string(64 << 10, 'x'), 0ms, 0, {}, false});
    case SearchFault::huge_body:
      return RawStep::streamed(open_head + "Content-Length: 50000000\r\n\r\n",
                               {std::string(50000, 'x'), 0ms, 1000, {}, false});
    case SearchFault::redirect_loop:
      return RawStep::reply(redirect_to("/s?wd=loop"));
    case SearchFault::redirect_to_file:
      return RawStep::reply(redirect_to("file:///etc/passwd"));
    case SearchFault::redirect_to_ftp:
      return RawStep::reply(redirect_to("ftp://127.0.0.1/pub/s.html"));
    case SearchFault::server_error:
      return RawStep::reply(http_response(
          "500 Internal Server Error",
          "<html><body><h1>500 Internal Server Error</h1><p>Try again later.</p></body></html>",
          "Content-Type: text/html\r\n"));
    case SearchFault::empty:
      return RawStep::reply(http_response("200 OK", ""));
    case SearchFault::binary: {
      std::mt19937 random(12);
      std::string bytes(256 << 10, '\0');
      for (char& b : bytes) b = static_cast<char>(random());
      return RawStep::reply(
          http_response("200 OK", bytes, "Content-Type: application/octet-stream\r\n"));
    }
    case SearchFault::many_links:
      return RawStep::reply(http_response("200 OK", page_of(100000), kHtml));
    case SearchFault::never_answers:
      return RawStep::silent();
    case SearchFault::refused:
      break;
    case SearchFault::http09:
      return RawStep::reply(page_of(10));
    case SearchFault::pages_16mib:
      return RawStep::reply(http_response(
          "200 OK", padded_page({"工具大页1", "工具大页2", "工具大页3"}, 16u << 20), kHtml));
    case SearchFault::cookie_flood:
      return cookie_flood_step(0);
    case SearchFault::million_links:
      return RawStep::reply(http_response("200 OK", million_link_page(1000000), kHtml));
    case SearchFault::redirect_other_port:
      return RawStep::reply(redirect_to("http://" + other + "/login?user=a&pass=b"));
    case SearchFault::redirect_to_https:
      return RawStep::reply(redirect_to("https://" + self + "/s?wd=https"));
    case SearchFault::huge_header: {
      const std::string page = page_of(10);
      // 20,000 lines of 212 bytes: about 4 MB of header.
      return RawStep::streamed(
          "HTTP/1.1 200 OK\r\n",
          {"X-Filler: " + std::string(200, 'a') + "\r\n", 0ms, 20000,
           std::string(kHtml) + "Content-Length: " + std::to_string(page.size()) +
               "\r\nConnection: close\r\n\r\n" + page,
           false});
    }
  }
  return RawStep::reset();
}

}  // namespace

FaultySearchService::FaultySearchService(SearchFault fault) {
  if (fault == SearchFault::refused) {
    refusing_ = std::make_unique<RefusingPort>();
    return;
  }
  // The home page, which a crawl visits first for the service's session cookie, then the
  // seed's page.
  const std::vector<RawStep> seed_page{
      RawStep::reply(http_response("200 OK", "<html><title>home</title></html>", kHtml)),
      RawStep::reply(http_response("200 OK", page_of(kFaultSeedRows), kHtml))};
  if (fault == SearchFault::cookie_flood) {
    server_ = std::make_unique<RawServer>(seed_page, cookie_flood_step);
    return;
  }
  other_ = std::make_unique<RawServer>(std::vector<RawStep>{},
                                       RawStep::reply(http_response("200 OK", page_of(10), kHtml)));
  // The fault's step names the server's own address, known once it listens, before any client
  // can connect; it is made at the first connection that meets it and copied for the others.
  auto self = std::make_shared<std::string>();
  auto made = std::make_shared<std::optional<RawStep>>();
  server_ = std::make_unique<RawServer>(seed_page,
                                        [fault, self, made, other = other_->host()](std::size_t) {
                                          if (!*made) *made = fault_step(fault, *self, other);
                                          return **made;
                                        });
  *self = server_->host();
}

std::string FaultySearchService::host() const {
  return refusing_ ? refusing_->host() : "127.0.0.1:" + std::to_string(server_->port());
}

std::size_t FaultySearchService::requests() const {
  return server_ ? server_->requests().size() : 0;
}

std::size_t FaultySearchService::connections() const {
  return server_ ? server_->connections() : 0;
}

std::size_t FaultySearchService::other_service_requests() const {
  return other_ ? other_->requests().size() : 0;
}

}  // namespace vantorel::testing
