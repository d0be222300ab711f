#include "net/redirect_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel {
namespace {

bool verification_host(std::string_view url) {
  return url.find("://wappass.") != std::string_view::npos;
}

TEST(RedirectRule, GoesOnlyWhereABrowserOfTheServiceWould) {
  RedirectRule rule;
  rule.other_host = verification_host;
  const struct {
    const char* origin;
    const char* target;
    bool allowed;
  } cases[] = {
      // The search host itself.
      {"http://www.baidu.com/s?wd=a", "http://www.baidu.com/s?wd=b", true},
      {"http://www.baidu.com/s?wd=a", "http://WWW.Baidu.com./s?wd=b", true},
      {"http://www.baidu.com/s?wd=a", "https://www.baidu.com/s?wd=a", true},
      {"http://www.baidu.com:8080/s", "https://www.baidu.com:8080/s", true},
      {"http://www.baidu.com/s?wd=a", "https://www.baidu.com:8443/s", false},
      {"http://www.baidu.com/s?wd=a", "http://www.baidu.com:8080/s", false},
      {"https://www.baidu.com/s?wd=a", "http://www.baidu.com/s", false},
      {"http://www.baidu.com/s?wd=a", "http://u:p@www.baidu.com/s", false},
      {"http://www.baidu.com/s?wd=a", "ftp://www.baidu.com/s", false},
      {"http://www.baidu.com/s?wd=a", "file:///etc/passwd", false},
      // A search host asked over https: the same host over https, never back to http.
      {"https://www.baidu.com/s?wd=a", "https://www.baidu.com/s?wd=b", true},
      {"https://127.0.0.1:8443/s?wd=a", "https://127.0.0.1:8443/s?wd=b", true},
      {"https://127.0.0.1:8443/s?wd=a", "http://127.0.0.1:8443/s?wd=b", false},
      {"https://www.baidu.com/s?wd=a", "https://wappass.baidu.com/static/captcha", true},
      // Its verification hosts, on default ports only.
      {"http://www.baidu.com/s?wd=a", "https://wappass.baidu.com/static/captcha", true},
      {"http://www.baidu.com/s?wd=a", "http://wappass.baidu.com/", true},
      {"http://baidu.com/s?wd=a", "https://wappass.baidu.com/", true},
      {"http://www.baidu.com/s?wd=a", "https://wappass.baidu.com:8443/", false},
      {"http://www.baidu.com/s?wd=a", "https://wappass.example.com/", false},
      {"http://www.baidu.com/s?wd=a", "https://wappass.com/", false},
      {"http://www.baidu.com/s?wd=a", "https://tieba.baidu.com/", false},
      {"http://www.baidu.com/s?wd=a", "http://127.0.0.1/", false},
      {"http://www.baidu.com/s?wd=a", "http://[::1]/", false},
      // A search host given as an address (tests): that address and port alone.
      {"http://127.0.0.1:4000/s?wd=a", "http://127.0.0.1:4000/s?wd=b", true},
      {"http://127.0.0.1:4000/s?wd=a", "/relative", false},  // not an address: never sent
      {"http://127.0.0.1:4000/s?wd=a", "http://127.0.0.1:4001/login", false},
      {"http://127.0.0.1:4000/s?wd=a", "http://localhost:4000/s", false},
      {"http://127.0.0.1:4000/s?wd=a", "http://127.0.0.2:4000/s", false},
      {"http://127.0.0.1:4000/s?wd=a", "http://wappass.127.0.0.1/", false},
      {"http://[::1]:4000/s", "http://[::1]:4000/t", true},
      {"http://[::1]:4000/s", "http://[::1]:4001/t", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redirect_allowed(c.origin, c.target, rule), c.allowed)
        << c.origin << " -> " << c.target;
  }
  // Without a rule for other hosts only the search host's own addresses pass.
  EXPECT_FALSE(redirect_allowed("http://www.baidu.com/", "https://wappass.baidu.com/", {}));
}

TEST(RedirectRule, TellsAddressesOfThisMachineAndPrivateNetworks) {
  const struct {
    const char* ip;
    bool local;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.1", true},
      {"172.32.0.1", false},
      {"192.168.1.1", true},
      {"169.254.1.1", true},
      {"100.64.0.1", true},
      {"0.0.0.0", true},
      {"8.8.8.8", false},
      {"220.181.38.148", false},
      {"::1", true},
      {"::", true},
      {"fd00::1", true},
      {"fe80::1", true},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_address(c.ip), c.local) << c.ip;
}

}  // namespace
}  // namespace vantorel
