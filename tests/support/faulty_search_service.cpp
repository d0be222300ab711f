/*
 * Turns a chosen fault into a raw server script of one good results page followed by a fallback
 * step that repeats for every later connection. The steps hold ready-made bytes or a paced stream,
 * and the raw server plays them without knowing which fault they stand for. The refused case has
 * no server at all, only a port holder, so exactly one of the two pointers is set and the other
 * methods branch on that.
 */
#include "support/faulty_search_service.h"

#include <random>
#include <vector>

#include "support/serp_page.h"

namespace vantorel::test_support {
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

// The stream's values are chunk, pause between chunks, number of chunks (0 means endless), tail,
// and whether to end with a reset.
RawStep fault_step(SearchFault fault) {
  const std::string open_head =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
  switch (fault) {
    // One byte every 8 ms is at most 125 bytes a second.
    case SearchFault::slow_drip:
      return RawStep::streamed(open_head + "\r\n", {"x", 8ms, 0, {}, false});
    case SearchFault::reset_mid_body:
      // Sends 20 chunks of 1,000 bytes, so 20,000 of the declared 1,000,000 have gone out when the
      // reset comes.
      return RawStep::streamed(open_head + "Content-Length: 1000000\r\n\r\n",
                               {std::string(1000, 'x'), 10ms, 20, {}, true});
    case SearchFault::endless_body:
      return RawStep::streamed(open_head + "\r\n", {std::string(64 << 10, 'x'), 0ms, 0, {}, false});
    case SearchFault::huge_body:
      // 1,000 chunks of 50,000 bytes add up to exactly the declared length, so this body is large
      // but complete.
      return RawStep::streamed(open_head + "Content-Length: 50000000\r\n\r\n",
                               {std::string(50000, 'x'), 0ms, 1000, {}, false});
    case SearchFault::redirect_loop:
      // The relative address leads back to this server, where the next connection gets the same
      // redirect.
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
      // The fixed seed gives the same 256 KiB on every run.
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
      // The page goes out without http_response(), so its first bytes are already body.
      return RawStep::reply(page_of(10));
    case SearchFault::huge_header: {
      // The length and the blank line that ends the headers are in the tail, so the client must
      // take in all the filler before it reaches the page.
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
  // Only refused gets here, and the constructor handles that one before calling this function.
  return RawStep::reset();
}

}  // namespace

FaultySearchService::FaultySearchService(SearchFault fault) {
  if (fault == SearchFault::refused) {
    refusing_ = std::make_unique<RefusingPort>();
    return;
  }
  server_ = std::make_unique<RawServer>(
      std::vector<RawStep>{RawStep::reply(http_response("200 OK", page_of(kFaultSeedRows), kHtml))},
      fault_step(fault));
}

std::string FaultySearchService::host() const {
  return refusing_ ? refusing_->host() : "127.0.0.1:" + std::to_string(server_->port());
}

std::size_t FaultySearchService::requests() const {
  return server_ ? server_->requests().size() : 0;
}

}  // namespace vantorel::test_support
