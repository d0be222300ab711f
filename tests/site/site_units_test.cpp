// The site's byte-level rules on their own: GBK characters, name keys, form decoding, the
// account rules and which listening addresses are loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "site/account_rules.h"
#include "site/form_decoding.h"
#include "site/gbk_text.h"
#include "site/http_helpers.h"
#include "site/listen_address.h"
#include "site/markup.h"
#include "text/gbk_codec.h"

namespace vantorel::site {
namespace {

TEST(SiteGbkText, CharactersLengthsAndValidity) {
  struct Case {
    std::string text;
    std::size_t length;
    bool valid;
  };
  const Case cases[] = {
      {"", 0, true},
      {"abc", 3, true},
      {gbk("中文"), 2, true},
      {"\x81\x40", 1, true},   // lowest lead and trail
      {"\xFE\xFE", 1, true},   // highest
      {"\x81\x7F", 2, false},  // 7F is no trail byte
      {"\x81\x30", 2, false},  // nor is an ASCII byte below 40
      {"\x81\xFF", 2, false},  // nor FF
      {"\x81\x80", 1, true},   // 80 is one
      {"\x80", 1, false},      // alone
      {"\xFF", 1, false},      // never a GBK byte
      {"\xD6", 1, false},      // lead byte cut off at the end
      {"a\xD6\xD0"
       "b",
       3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gbk_length(c.text), c.length);
    EXPECT_EQ(is_valid_gbk(c.text), c.valid);
  }
}

TEST(SiteGbkText, ControlBytesOnlyAsSingleBytes) {
  EXPECT_TRUE(has_control_bytes("a\tb"));
  EXPECT_TRUE(has_control_bytes("\x7F"));
  EXPECT_FALSE(has_control_bytes(gbk("关键词")));
  EXPECT_FALSE(has_control_bytes("plain text"));
}

TEST(SiteHttpHelpers, HostAndPortBracketsAnIpv6Address) {
  const struct {
    std::string host;
    int port;
    std::string address;
  } cases[] = {
      {"127.0.0.1", 8080, "127.0.0.1:8080"},
      {"localhost", 80, "localhost:80"},
      {"::1", 8080, "[::1]:8080"},
      {"fe80::1", 1, "[fe80::1]:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_and_port(c.host, c.port), c.address) << c.host;
}

TEST(SiteFormDecoding, DecodesBytesExactly) {
  struct Case {
    std::string text;
    Plus plus;
    std::string decoded;
  };
  const Case cases[] = {
      {"a+b", Plus::kBlank, "a b"},
      {"a+b", Plus::kLiteral, "a+b"},
      {"%2B%26%3D%25", Plus::kBlank, "+&=%"},
      {"%d6%D0", Plus::kBlank, "\xD6\xD0"},
      {"%0D%0A", Plus::kBlank, "\r\n"},
      {"100%", Plus::kBlank, "100%"},  // "%" without two digits stays
      {"%G1%4", Plus::kBlank, "%G1%4"},
      {"\xD6\xD0", Plus::kLiteral, "\xD6\xD0"},  // raw GBK passes through
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(percent_decode(c.text, c.plus), c.decoded);
  }
}

TEST(SiteFormDecoding, FieldsInOrderWithTrailingSeparatorAndDuplicates) {
  const FormFields form = FormFields::parse(
      "action=newthread&username=a%26b&empty=&bare&subject=x&subject=y&", Plus::kBlank);
  EXPECT_EQ(form.value("action"), "newthread");
  EXPECT_EQ(form.value("username"), "a&b");
  ASSERT_NE(form.find("empty"), nullptr);
  EXPECT_EQ(*form.find("empty"), "");
  ASSERT_NE(form.find("bare"), nullptr);
  EXPECT_EQ(form.count("subject"), 2u);
  EXPECT_EQ(form.value("subject"), "x");
  EXPECT_EQ(form.find("missing"), nullptr);
  EXPECT_EQ(query_of("/a.php?x=1?2"), "x=1?2");
  EXPECT_EQ(query_of("/a.php"), "");
  EXPECT_EQ(path_of("/a.php?x=1"), "/a.php");
}

TEST(SiteMarkup, EscapesTheFiveCharactersAndNothingElse) {
  EXPECT_EQ(escape_markup("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // GBK characters whose trail bytes are ASCII letters or "\" are left whole.
  const std::string gbk_text =
      "\x81"
      "A"
      "\x95\x5C";
  EXPECT_EQ(escape_markup(gbk_text), gbk_text);
}

TEST(SiteAccountRules, EmailShapes) {
  for (const char* good : {"a@b.cn", "first.last+tag@mail.example.com"}) {
    EXPECT_EQ(check_email(good), std::nullopt) << good;
  }
  for (const char* bad : {"", "ab.cn", "@b.cn", "a@b", "a@.cn", "a@b.", "a@@b.cn", "a b@c.cn",
                          "a@b.cn\n", "\xD6\xD0@b.cn"}) {
    EXPECT_NE(check_email(bad), std::nullopt) << bad;
  }
  EXPECT_NE(check_email(std::string(96, 'a') + "@b.cn"), std::nullopt);  // over 100 bytes
}

// Off loopback each client address has a connection limit; on loopback every client is this
// machine.
TEST(SiteListenAddress, LoopbackAddresses) {
  struct Case {
    const char* address;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},
      {"0.0.0.0", false},
      {"::", false},
      {"128.0.0.1", false},
      {"192.168.1.10", false},
      {"::ffff:10.0.0.1", false},
      {"::2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    sockaddr_storage storage{};
    if (std::string(c.address).find(':') == std::string::npos) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
      v4.sin_family = AF_INET;
      ASSERT_EQ(inet_pton(AF_INET, c.address, &v4.sin_addr), 1);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
      v6.sin6_family = AF_INET6;
      ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6.sin6_addr), 1);
    }
    EXPECT_EQ(is_loopback(reinterpret_cast<const sockaddr*>(&storage)), c.loopback);
  }
}

}  // namespace
}  // namespace vantorel::site
