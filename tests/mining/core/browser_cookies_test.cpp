#include "mining/core/browser_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel {
namespace {

TEST(BrowserCookies, TheServiceDomainIsTheSearchHostsRegistrableDomainOrTheAddressItself) {
  const struct {
    const char* host;
    const char* domain;
  } cases[] = {
      {"https://www.baidu.com", "baidu.com"},
      {"www.baidu.com", "baidu.com"},
      {"baidu.com", "baidu.com"},
      {"https://WWW.Baidu.com.:443/", "baidu.com"},
      {"127.0.0.1:4321", "127.0.0.1"},
      {"https://127.0.0.1:8443", "127.0.0.1"},
      {"localhost:80", "localhost"},
      {"[::1]:8080", "::1"},
  };
  for (const auto& c : cases) EXPECT_EQ(service_cookie_domain(c.host), c.domain) << c.host;
}

// A cookies.txt file: the lines of the service's domain and its subdomains are kept as written
// (HTTP-only ones too); other domains, look-alikes and comments are not.
TEST(BrowserCookies, ACookiesTxtFileKeepsOnlyTheServiceDomainsLines) {
  const std::string kept[] = {
      ".baidu.com\tTRUE\t/\tTRUE\t1900000000\tBAIDUID_BFESS\tA1:FG=1",
      "#HttpOnly_.baidu.com\tTRUE\t/\tFALSE\t0\tBDUSS\tsecret",
      "www.baidu.com\tFALSE\t/s\tFALSE\t1900000000\tH_PS\t1",
      "tieba.baidu.com\tFALSE\t/\tFALSE\t0\tTB\t2",
  };
  const std::string file = "# Netscape HTTP Cookie File\r\n" + kept[0] + "\r\n" +
                           ".google.com\tTRUE\t/\tFALSE\t0\tNID\tg\r\n" + kept[1] + "\n" +
                           "evilbaidu.com\tFALSE\t/\tFALSE\t0\tX\t1\n" + kept[2] + "\n" +
                           "#.baidu.com\tTRUE\t/\tFALSE\t0\tOFF\t1\n" + "\n" + kept[3] + "\n" +
                           ".baidu.com.evil.net\tTRUE\t/\tFALSE\t0\tY\t1\n";
  const CookieImport found = read_browser_cookies(file, "https://www.baidu.com");
  EXPECT_EQ(found.fault, CookieImportFault::none);
  EXPECT_EQ(found.lines, std::vector<std::string>(std::begin(kept), std::end(kept)));
  EXPECT_EQ(found.dropped, 3u);
}

// For a search host given as an address, only that address's cookies: not another address's,
// not a name's.
TEST(BrowserCookies, AnAddressHostTakesItsOwnCookiesOnly) {
  const std::string file =
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tA\t1\n"
      "127.0.0.2\tFALSE\t/\tFALSE\t0\tB\t2\n"
      ".0.0.1\tTRUE\t/\tFALSE\t0\tC\t3\n"
      "localhost\tFALSE\t/\tFALSE\t0\tD\t4\n";
  const CookieImport found = read_browser_cookies(file, "https://127.0.0.1:9443");
  EXPECT_EQ(found.lines, std::vector<std::string>{"127.0.0.1\tFALSE\t/\tFALSE\t0\tA\t1"});
  EXPECT_EQ(found.dropped, 3u);
}

// A Cookie line, with or without its name: each pair becomes a session cookie of the service's
// domain for every path, secure when the service is asked over https.
TEST(BrowserCookies, ACookieLineBecomesSessionCookiesOfTheServiceDomain) {
  const struct {
    const char* text;
    const char* host;
    std::vector<std::string> lines;
    std::size_t dropped;
  } cases[] = {
      {"Cookie: BAIDUID_BFESS=A1:FG=1; BDUSS=x=y\r\n",
       "https://www.baidu.com",
       {".baidu.com\tTRUE\t/\tTRUE\t0\tBAIDUID_BFESS\tA1:FG=1",
        ".baidu.com\tTRUE\t/\tTRUE\t0\tBDUSS\tx=y"},
       0},
      {"  cookie:a=1;;b = 2 ; c\n",
       "www.baidu.com",
       {".baidu.com\tTRUE\t/\tFALSE\t0\ta\t1", ".baidu.com\tTRUE\t/\tFALSE\t0\tb\t2"},
       1},
      {"\xEF\xBB\xBF"
       "BAIDUID_BFESS=S1",
       "https://127.0.0.1:8443",
       {"127.0.0.1\tFALSE\t/\tTRUE\t0\tBAIDUID_BFESS\tS1"},
       0},
      {"bad name=1; ok=2; tab=\x01", "127.0.0.1:80", {"127.0.0.1\tFALSE\t/\tFALSE\t0\tok\t2"}, 2},
  };
  for (const auto& c : cases) {
    const CookieImport found = read_browser_cookies(c.text, c.host);
    EXPECT_EQ(found.fault, CookieImportFault::none) << c.text;
    EXPECT_EQ(found.lines, c.lines) << c.text;
    EXPECT_EQ(found.dropped, c.dropped) << c.text;
  }
}

TEST(BrowserCookies, AFileWithNoCookieOfTheServiceIsAFault) {
  const struct {
    const char* text;
    CookieImportFault fault;
  } cases[] = {
      {"", CookieImportFault::not_cookies},
      {"\n\n", CookieImportFault::not_cookies},
      {"<html>not a cookie file</html>", CookieImportFault::not_cookies},
      {"# Netscape HTTP Cookie File\n", CookieImportFault::not_cookies},
      {".google.com\tTRUE\t/\tFALSE\t0\tNID\tg\n", CookieImportFault::no_cookie},
      {"Cookie: =1; bad name=2", CookieImportFault::no_cookie},
  };
  for (const auto& c : cases) {
    const CookieImport found = read_browser_cookies(c.text, "https://www.baidu.com");
    EXPECT_EQ(found.fault, c.fault) << c.text;
    EXPECT_TRUE(found.lines.empty()) << c.text;
  }
}

}  // namespace
}  // namespace vantorel
