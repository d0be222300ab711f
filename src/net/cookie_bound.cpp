#include "net/cookie_bound.h"

#include <algorithm>
#include <string_view>

namespace vantorel {
namespace {

struct Entry {
  std::size_t line = 0;  // index in the jar
  std::string key;       // host, path and name
  std::string_view host;
  std::size_t bytes = 0;  // name and value
  std::uint64_t age = 0;  // higher is newer
};

// Fields of a jar line: domain, tail match, path, secure, expiry, name, value (tab-separated,
// "#HttpOnly_" before the domain of an HTTP-only cookie).
bool parse(std::string_view line, Entry& e) {
  if (line.starts_with("#HttpOnly_")) line.remove_prefix(10);
  std::string_view fields[7];
  for (int i = 0; i < 6; ++i) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    fields[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  fields[6] = line;
  e.host = fields[0];
  if (e.host.starts_with('.')) e.host.remove_prefix(1);
  e.key.assign(e.host).append("\t").append(fields[2]).append("\t").append(fields[5]);
  e.bytes = fields[5].size() + fields[6].size();
  return true;
}

}  // namespace

std::vector<std::string> CookieAges::keep(const std::vector<std::string>& jar,
                                          const CookieLimits& limits) {
  std::vector<Entry> entries;
  entries.reserve(jar.size());
  for (std::size_t i = 0; i < jar.size(); ++i) {
    Entry e;
    e.line = i;
    if (!parse(jar[i], e)) continue;  // not a cookie: curl never gives one, nothing to keep
    const auto [it, fresh] = first_seen_.try_emplace(e.key, next_);
    if (fresh) ++next_;
    e.age = it->second;
    entries.push_back(std::move(e));
  }
  // Newest first, hosts together.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.host != b.host ? a.host < b.host : a.age > b.age;
  });
  std::vector<Entry> kept;
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::string_view host;
  bool full = false;  // the host's older cookies go
  bool started = false;
  for (Entry& e : entries) {
    if (!started || e.host != host) {
      started = true;
      host = e.host;
      count = bytes = 0;
      full = false;
    }
    full = full || count + 1 > limits.per_host || bytes + e.bytes > limits.bytes_per_host;
    if (full) continue;
    ++count;
    bytes += e.bytes;
    kept.push_back(std::move(e));
  }
  std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.age > b.age; });
  count = bytes = 0;
  std::size_t within = 0;
  for (; within < kept.size(); ++within) {
    if (count + 1 > limits.total || bytes + kept[within].bytes > limits.total_bytes) break;
    ++count;
    bytes += kept[within].bytes;
  }
  kept.resize(within);
  std::sort(kept.begin(), kept.end(),
            [](const Entry& a, const Entry& b) { return a.line < b.line; });

  std::unordered_map<std::string, std::uint64_t> ages;
  std::vector<std::string> lines;
  lines.reserve(kept.size());
  for (Entry& e : kept) {
    ages.emplace(e.key, e.age);
    lines.push_back(jar[e.line]);
  }
  first_seen_.swap(ages);
  return lines;
}

}  // namespace vantorel
