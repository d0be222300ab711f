/*
 * Checks with tables of cases how the address of a post is split into its Host header, cookie host
 * and path, which addresses are refused, and how a redirect's Location is resolved against the
 * address it came from.
 */
#include "net/post_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantorel {
namespace {

TEST(PostTarget, HostHeaderNamesThePortOnlyWhenItIsNot80) {
  // Port 80 is left out of host_header even when the address spells it out, while 8080 stays.
  // cookie_host has neither port nor IPv6 brackets, and the path ends before the query.
  const struct {
    std::string address;
    std::string host_header;
    std::string cookie_host;
    std::string path;
  } cases[] = {
      {"http://bbs.test/send.php", "bbs.test", "bbs.test", "/send.php"},
      {"http://bbs.test:80/send.php", "bbs.test", "bbs.test", "/send.php"},
      {"http://bbs.test:8080/send.php", "bbs.test:8080", "bbs.test", "/send.php"},
      {"http://127.0.0.1:5000/a/b?x=1", "127.0.0.1:5000", "127.0.0.1", "/a/b"},
      {"http://[::1]:81/send.php", "[::1]:81", "::1", "/send.php"},
      {"http://bbs.test", "bbs.test", "bbs.test", "/"},
  };
  for (const auto& c : cases) {
    const std::optional<PostTarget> target = post_target(c.address);
    // An empty optional must not be dereferenced below, so a failure ends the test here.
    ASSERT_TRUE(target) << c.address;
    EXPECT_EQ(target->host_header, c.host_header) << c.address;
    EXPECT_EQ(target->cookie_host, c.cookie_host) << c.address;
    EXPECT_EQ(target->path, c.path) << c.address;
  }
}

TEST(PostTarget, OnlyPlainHttpAddresses) {
  for (const char* address : {"https://bbs.test/send.php", "ftp://bbs.test/", "http://", ""}) {
    EXPECT_FALSE(post_target(address)) << address;
  }
}

TEST(ResolveLocation, RelativeAndAbsoluteLocations) {
  // Has both a port and a directory, so the cases show which parts survive: /r1 keeps the host and
  // port, next.php also keeps /forum/.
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

}  // namespace
}  // namespace vantorel
