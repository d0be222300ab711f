#include "net/http_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/header_list.h"

namespace vantorel {
namespace {

TEST(AddressParts, SplitsAddressesAsEveryReaderOfThemMust) {
  const struct {
    const char* address;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    bool credentials;
  } cases[] = {
      {"HTTP://BBS.Test/Send.php", "http", "BBS.Test", "80", "/Send.php", false},
      {"Https://bbs.test", "https", "bbs.test", "443", "/", false},
      {"http://bbs.test:080/", "http", "bbs.test", "80", "/", false},
      {"http://bbs.test:/x", "http", "bbs.test", "80", "/x", false},
      {"https://bbs.test:80/", "https", "bbs.test", "80", "/", false},
      {"http://bbs.test:0/", "http", "bbs.test", "0", "/", false},
      {"http://[FE80::1%25eth0]:8080/a?b#c", "http", "[FE80::1]", "8080", "/a", false},
      {"http://[::ffff:127.0.0.1]/", "http", "[::ffff:127.0.0.1]", "80", "/", false},
      {"http://bbs.test./", "http", "bbs.test.", "80", "/", false},
      {"http://u@bbs.test/", "http", "bbs.test", "80", "/", true},
      {"http://u:@bbs.test/", "http", "bbs.test", "80", "/", true},
      {"http://:p@bbs.test/", "http", "bbs.test", "80", "/", true},
      {"http://@bbs.test/", "http", "bbs.test", "80", "/", true},
  };
  for (const auto& c : cases) {
    const std::optional<AddressParts> parts = address_parts(c.address);
    ASSERT_TRUE(parts) << c.address;
    EXPECT_EQ(parts->scheme, c.scheme) << c.address;
    EXPECT_EQ(parts->host, c.host) << c.address;
    EXPECT_EQ(parts->port, c.port) << c.address;
    EXPECT_EQ(parts->path, c.path) << c.address;
    EXPECT_EQ(parts->credentials, c.credentials) << c.address;
  }
  for (const char* address :
       {"http://bbs.test:65536/", "http://bbs.test:8o/", "http://[::1/", "http://",
        "file:///etc/passwd", "/relative", "bbs.test/send.php", ""}) {
    EXPECT_FALSE(address_parts(address)) << address;
  }
}

TEST(HttpTarget, HostHeaderNamesThePortOnlyWhenItIsNot80) {
  // The two host fields differ on purpose: host_header keeps a port other than 80 and the brackets
  // of an IPv6 address, while cookie_host has neither. The path loses its query, and an address
  // without a path gets \"/\".
  const struct {
    const char* name;
    std::string address;
    std::string host_header;
    std::string cookie_host;
    std::string path;
  } cases[] = {
      {"no port", "http://bbs.test/send.php", "bbs.test", "bbs.test", "/send.php"},
      {"port 80", "http://bbs.test:80/send.php", "bbs.test", "bbs.test", "/send.php"},
      {"port 8080", "http://bbs.test:8080/send.php", "bbs.test:8080", "bbs.test", "/send.php"},
      {"query", "http://127.0.0.1:5000/a/b?x=1", "127.0.0.1:5000", "127.0.0.1", "/a/b"},
      {"IPv6", "http://[::1]:81/send.php", "[::1]:81", "::1", "/send.php"},
      {"no path", "http://bbs.test", "bbs.test", "bbs.test", "/"},
      {"sign-in query", "http://bbs.example.cn/click_user.asp?user=a", "bbs.example.cn",
       "bbs.example.cn", "/click_user.asp"},
  };
  for (const auto& c : cases) {
    const std::optional<HttpTarget> target = http_target(c.address);
    // Stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(target) << c.name;
    EXPECT_EQ(target->host_header, c.host_header) << c.name;
    EXPECT_EQ(target->cookie_host, c.cookie_host) << c.name;
    EXPECT_EQ(target->path, c.path) << c.name;
  }
}

TEST(HttpTarget, OnlyPlainHttpAddresses) {
  for (const char* address :
       {"https://bbs.test/send.php", "ftp://bbs.test/", "http://", "", "not an address"}) {
    EXPECT_FALSE(http_target(address)) << address;
  }
}

TEST(ResolveLocation, RelativeAndAbsoluteLocations) {
  // A relative name replaces the last part of this path, so next.php lands in /forum/. A leading
  // slash starts again at the root, and a leading double slash keeps just the scheme.
  const std::string base = "http://bbs.test:8080/forum/send.php";
  const struct {
    std::string location;
    std::string address;
  } cases[] = {
      {"/r1", "http://bbs.test:8080/r1"},
      {"next.php?id=2", "http://bbs.test:8080/forum/next.php?id=2"},
      {"http://other.test/x", "http://other.test/x"},
      {"//other.test:81/y", "http://other.test:81/y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_location(base, c.location), c.address) << c.location;
  }
}

TEST(HeaderList, AnEmptyHostLineGoesFirstOnlyWhenTheLinesHoldAHost) {
  // To libcurl, a line with nothing after the colon means that it should not add that header
  // itself. The given lines keep their order behind the added one, and \"Hostname\" shows that the
  // whole name has to match.
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> list;
  } cases[] = {
      {"no lines", {}, {}},
      {"no host", {"Accept: */*", "Expect:"}, {"Accept: */*", "Expect:"}},
      {"host among others",
       {"Accept: */*", "Host: bbs.test:81", "User-Agent: x"},
       {"Host:", "Accept: */*", "Host: bbs.test:81", "User-Agent: x"}},
      {"a header named like Host", {"Hostname: x"}, {"Hostname: x"}},
  };
  for (const auto& c : cases) {
    const CurlList list = header_list(c.lines);
    std::vector<std::string> got;
    // The list pointer is null when there are no lines, so the loop does not run and the result is
    // empty.
    for (const curl_slist* p = list.get(); p; p = p->next) got.emplace_back(p->data);
    EXPECT_EQ(got, c.list) << c.name;
  }
}

}  // namespace
}  // namespace vantorel
