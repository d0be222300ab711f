// The search service's cookies held within bounds, as browsers hold them: so many cookies and
// bytes per host and in all, the oldest dropped first, so a service that sets new cookies with
// every answer cannot make the jar grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantorel {

struct CookieLimits {
  std::size_t per_host = 50;
  std::size_t bytes_per_host = 64u << 10;  // names and values
  std::size_t total = 300;
  std::size_t total_bytes = 256u << 10;
};

// Remembers when each cookie (host, path and name) was first seen, to tell the oldest.
class CookieAges {
 public:
  // The lines of `jar` (as CURLINFO_COOKIELIST gives them) to keep, in the jar's order: for
  // each host the newest within its count and bytes, then the newest of those within the
  // totals. A cookie set again keeps its first age; cookies not seen before are newer than all
  // seen, later lines newer than earlier ones. Forgets the cookies it drops.
  std::vector<std::string> keep(const std::vector<std::string>& jar, const CookieLimits& limits);

 private:
  std::unordered_map<std::string, std::uint64_t> first_seen_;
  std::uint64_t next_ = 0;
};

}  // namespace vantorel
