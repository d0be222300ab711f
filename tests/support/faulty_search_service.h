// A search service that misbehaves in one chosen way, for the crawl's fault tests and its
// memory benchmark. Listens on 127.0.0.1, port 0 (except `refused`, where nothing listens).
// The first connection, the crawl's visit of the home page, gets a small page; the second,
// the crawl's request for the seed kFaultSeed, a good results page of kFaultSeedRows keywords
// that hold the seed, so the walk has rows to request; every later connection meets the fault.
#pragma once

#include <memory>
#include <string>

#include "support/raw_server.h"
#include "support/refusing_port.h"

namespace vantorel::testing {

enum class SearchFault {
  slow_drip,            // an endless body, a byte a bit faster than 100 B/s
  reset_mid_body,       // part of a declared body, then a reset
  endless_body,         // an endless body as fast as it is read
  huge_body,            // a declared 50 MB body
  redirect_loop,        // every answer redirects to another search
  redirect_to_file,     // a redirect to a file:// address
  redirect_to_ftp,      // a redirect to an ftp:// address
  server_error,         // 500 with an error page
  empty,                // 200 with no body
  binary,               // 200 with random bytes
  many_links,           // a results page of 100,000 related searches
  never_answers,        // reads the request and says nothing
  refused,              // nothing listens
  http09,               // a body without status line or headers
  huge_header,          // megabytes of header lines before a good page
  pages_16mib,          // good results pages of exactly 16 MiB, the largest body allowed
  cookie_flood,         // good pages, each setting 50 new cookies of 4 KB
  million_links,        // a results page of 1,000,000 related searches
  redirect_other_port,  // a redirect to another service of this machine (another port)
  redirect_to_https,    // a redirect to https on the same host and port
};

struct SearchFaultName {
  SearchFault fault;
  const char* name;
};

inline constexpr SearchFaultName kSearchFaults[] = {
    {SearchFault::slow_drip, "slow_drip"},
    {SearchFault::reset_mid_body, "reset_mid_body"},
    {SearchFault::endless_body, "endless_body"},
    {SearchFault::huge_body, "huge_body"},
    {SearchFault::redirect_loop, "redirect_loop"},
    {SearchFault::redirect_to_file, "redirect_to_file"},
    {SearchFault::redirect_to_ftp, "redirect_to_ftp"},
    {SearchFault::server_error, "server_error"},
    {SearchFault::empty, "empty"},
    {SearchFault::binary, "binary"},
    {SearchFault::many_links, "many_links"},
    {SearchFault::never_answers, "never_answers"},
    {SearchFault::refused, "refused"},
    {SearchFault::http09, "http09"},
    {SearchFault::huge_header, "huge_header"},
    {SearchFault::pages_16mib, "pages_16mib"},
    {SearchFault::cookie_flood, "cookie_flood"},
    {SearchFault::million_links, "million_links"},
    {SearchFault::redirect_other_port, "redirect_other_port"},
    {SearchFault::redirect_to_https, "redirect_to_https"},
};

inline constexpr const char* kFaultSeed = "工具";  // UTF-8
inline constexpr int kFaultSeedRows = 1000;

class FaultySearchService {
 public:
  explicit FaultySearchService(SearchFault fault);
  FaultySearchService(const FaultySearchService&) = delete;
  FaultySearchService& operator=(const FaultySearchService&) = delete;

  // "127.0.0.1:PORT", for VANTOREL_BAIDU_HOST.
  std::string host() const;
  // Requests received so far (none when refused).
  std::size_t requests() const;
  // Connections accepted so far, whether or not a request came whole on them.
  std::size_t connections() const;
  // Requests that reached the other service of this machine that redirect_other_port names.
  std::size_t other_service_requests() const;

 private:
  std::unique_ptr<RefusingPort> refusing_;
  std::unique_ptr<RawServer> other_;
  std::unique_ptr<RawServer> server_;
};

}  // namespace vantorel::testing
