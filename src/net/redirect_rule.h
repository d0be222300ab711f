// Where a search request may be sent on by a redirect: only where a browser of the search
// service would go. The first address is the owner's choice; every later hop is judged here,
// first by its address, then, once connected, by the machine it reached.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantorel {

struct RedirectRule {
  long max_hops = 5;
  // Whether a host other than the request's own may be reached, given the hop's whole
  // address (the service's verification hosts). Unset: none.
  std::function<bool(std::string_view url)> other_host;
};

// Whether `target`, named by a redirect of a request first made to `origin`, may be
// requested next:
// - the origin's own host: over http on the origin's port, or over https on 443 or the
//   origin's port (never from https back to http);
// - another host: a name (not an address) under the origin's domain, on the scheme's default
//   port, that `rule.other_host` accepts;
// never with a user name or password in the address, never a scheme but http or https.
bool redirect_allowed(const std::string& origin, const std::string& target,
                      const RedirectRule& rule);

// True for an address of this machine or of a private network: loopback, private (10/8,
// 172.16/12, 192.168/16, 100.64/10 shared), link-local, unspecified, and their IPv6
// counterparts (::1, fc00::/7, fe80::/10, ::, v4-mapped forms of the above). False for
// anything that does not parse as an address.
bool is_local_address(std::string_view ip);

}  // namespace vantorel
