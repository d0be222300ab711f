/*
 * Checks the exact text of the addresses built for searches, suggestions, browser look-ups and the
 * community site, and how a host setting is split into scheme and host. The builders take a
 * setting, which may carry a scheme, and a keyword in GBK; results are compared whole, so the
 * order of the query fields and the style of escaping count too. Settings are resolved through a
 * lookup function passed in, which lets the last test supply its own environment instead of
 * changing the process's.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "account/core/community_site.h"
#include "app/core/host_settings.h"
#include "mining/core/search_service.h"
#include "mining/core/suggestion_source.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

// Letters are escaped along with the rest: "a b" becomes %61%20%62. An empty keyword still leaves
// "wd=" in the address.
TEST(SearchAddresses, HexEncodeEveryByteOfTheKeyword) {
  const std::string kw = gbk("工具");
  EXPECT_EQ(search_address("www.baidu.com", kw), "http://www.baidu.com/s?wd=%B9%A4%BE%DF");
  EXPECT_EQ(search_address("127.0.0.1:9", ""), "http://127.0.0.1:9/s?wd=");
  EXPECT_EQ(google_lookup_address("www.google.com", "a b"),
            "http://www.google.com/search?q=%61%20%62");
  EXPECT_EQ(baiduindex_lookup_address("index.baidu.com", kw),
            "http://index.baidu.com/main/word.php?word=%B9%A4%BE%DF");
}

// The crawl's requests go over the scheme the setting names (http when it names none); the
// look-ups opened in the browser stay plain http whatever the setting says.
TEST(SearchAddresses, CrawlRequestsTakeTheSettingsSchemeAndLookUpsStayHttp) {
  const std::string kw = gbk("工具");
  struct Case {
    const char* setting;
    const char* search;
    const char* home;
    const char* lookup;
  };
  // The third setting shows the clean-up: the scheme is lowered, the trailing slash dropped before
  // the path is added, and the port kept. Its look-up changes only the scheme, so it goes to port
  // 8443 over http.
  const Case cases[] = {
      {"www.baidu.com", "http://www.baidu.com/s?wd=%B9%A4%BE%DF", "http://www.baidu.com/",
       "http://www.baidu.com/s?wd=%B9%A4%BE%DF"},
      {"https://www.baidu.com", "https://www.baidu.com/s?wd=%B9%A4%BE%DF", "https://www.baidu.com/",
       "http://www.baidu.com/s?wd=%B9%A4%BE%DF"},
      {"HTTPS://127.0.0.1:8443/", "https://127.0.0.1:8443/s?wd=%B9%A4%BE%DF",
       "https://127.0.0.1:8443/", "http://127.0.0.1:8443/s?wd=%B9%A4%BE%DF"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9/s?wd=%B9%A4%BE%DF", "http://127.0.0.1:9/",
       "http://127.0.0.1:9/s?wd=%B9%A4%BE%DF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(search_address(c.setting, kw), c.search);
    EXPECT_EQ(service_home_address(c.setting), c.home);
    EXPECT_EQ(search_lookup_address(c.setting, kw), c.lookup);
  }
  EXPECT_EQ(google_lookup_address("https://www.google.com", "a"),
            "http://www.google.com/search?q=%61");
  // With no suggestion host of its own, the source takes over the search host together with its
  // https.
  EXPECT_EQ(suggestion_address(suggestion_source("https://127.0.0.1:5", ""), "a"),
            "https://127.0.0.1:5/sugrec?prod=pc&wd=%61");
  // A bare suggestion host means http; it does not inherit the https of the search host.
  EXPECT_EQ(suggestion_address(suggestion_source("https://127.0.0.1:5", "sug.test:81"), "a"),
            "http://sug.test:81/su?wd=%61&cb=window.baidu.sug");
}

TEST(HostSettings, SchemeIsReadFromTheSettingAndABareHostMeansHttp) {
  struct Case {
    const char* setting;
    const char* scheme;
    const char* host;
  };
  // The scheme is matched in any case and returned in lower case. "httpsx.example" starts with the
  // letters of a scheme but has no "://", so it is a bare host.
  const Case cases[] = {{"www.baidu.com", "http", "www.baidu.com"},
                        {"127.0.0.1:4321", "http", "127.0.0.1:4321"},
                        {"http://127.0.0.1:4321", "http", "127.0.0.1:4321"},
                        {"https://www.baidu.com", "https", "www.baidu.com"},
                        {"Https://[::1]:8443/", "https", "[::1]:8443"},
                        {"httpsx.example", "http", "httpsx.example"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(host_scheme(c.setting), c.scheme);
    EXPECT_EQ(host_without_scheme(c.setting), c.host);
    EXPECT_EQ(host_origin(c.setting), std::string(c.scheme) + "://" + c.host);
  }
}

TEST(HostSettings, ALoopbackHostIsThisMachineWhateverItsSchemeAndPort) {
  struct Case {
    const char* setting;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", true},
      {"http://127.0.0.1:8080/", true},
      {"127.1.2.3", true},
      {"LocalHost:8080", true},
      {"https://[::1]:8443", true},
      {"[::1]", true},
      {"127.0.0.256:80", false},
      {"127.0.0:80", false},
      {"127.0.0.1.5", false},
      {"1270.0.0.1", false},
      {"localhost.example", false},
      {"10.0.0.1:8080", false},
      {"kelvara.example.cn", false},
      {"[::2]:80", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(is_loopback_host(c.setting), c.loopback);
  }
}

// The JSON form takes the keyword in UTF-8 on the search host; a suggestion host of its own
// takes the script form, the keyword in GBK.
TEST(SearchAddresses, SuggestionsGoToTheSearchHostUnlessAHostOfTheirOwnIsSet) {
  const std::string kw = gbk("工具 a");
  const SuggestionSource json = suggestion_source("127.0.0.1:5", "");
  EXPECT_EQ(json.form, SuggestionForm::sugrec);
  // In UTF-8 the two hanzi take six bytes, where the GBK of the script form below takes four. The
  // space is %20 in both, not a plus sign.
  EXPECT_EQ(suggestion_address(json, kw),
            "http://127.0.0.1:5/sugrec?prod=pc&wd=%E5%B7%A5%E5%85%B7%20%61");
  const SuggestionSource script = suggestion_source("127.0.0.1:5", "sug.test:81");
  EXPECT_EQ(script.form, SuggestionForm::su);
  EXPECT_EQ(suggestion_address(script, kw),
            "http://sug.test:81/su?wd=%B9%A4%BE%DF%20%61&cb=window.baidu.sug");
  EXPECT_EQ(suggestion_address(json, ""), "http://127.0.0.1:5/sugrec?prod=pc&wd=");
}

// Unlike the search addresses, these leave letters and digits as they are. The characters in the
// samples would change the query if left bare: "&" starts a new field, "#" ends the query, and "+"
// is commonly read as a space.
TEST(CommunityAddresses, EncodeAccountAndPassword) {
  const std::string host = "127.0.0.1:8080";
  EXPECT_EQ(community::signin_address(host, "a&b c", "p#1=2"),
            "http://127.0.0.1:8080/click_user.asp?user=a%26b%20c&pass=p%231%3D2&softname=Quenfold");
  EXPECT_EQ(community::signin_address(host, gbk("工具"), ""),
            "http://127.0.0.1:8080/click_user.asp?user=%B9%A4%BE%DF&pass=&softname=Quenfold");
  EXPECT_EQ(community::jump_address(host, "u", "p+q"),
            "http://127.0.0.1:8080/jump.asp?user=u&pass=p%2Bq");
  EXPECT_EQ(community::send_post_address(host), "http://127.0.0.1:8080/send.php");
  EXPECT_EQ(community::register_address(host), "http://127.0.0.1:8080/register.php");
  // No slash at the end, where service_home_address adds one.
  EXPECT_EQ(community::home_address(host), "http://127.0.0.1:8080");
  EXPECT_EQ(community::my_threads_address(host), "http://127.0.0.1:8080/my.php?item=threads");
  EXPECT_EQ(community::change_password_address(host),
            "http://127.0.0.1:8080/memcp.php?action=profile&typeid=1");
}

TEST(HostSettings, DefaultsAndEnvironmentOverrides) {
  // A lookup that returns null for each name stands for an environment with nothing set.
  const HostSettings defaults = HostSettings::resolve([](const char*) { return nullptr; });
  // The one default that names a scheme; the other hosts are bare and so mean http.
  EXPECT_EQ(defaults.baiduhost, "https://www.baidu.com");
  EXPECT_EQ(defaults.googlehost, "www.google.com");
  EXPECT_EQ(defaults.baiduindexhost, "index.baidu.com");
  EXPECT_EQ(defaults.communityhost, "127.0.0.1:8080");
  EXPECT_EQ(defaults.suggesthost, "");

  const std::map<std::string, std::string> env = {{"VANTOREL_BAIDU_HOST", "127.0.0.1:4321"},
                                                  {"VANTOREL_COMMUNITY_HOST", ""},
                                                  {"VANTOREL_SUGGEST_HOST", "127.0.0.1:99"}};
  // The pointer returned points into a string of env, so env has to outlive the call to resolve.
  const HostSettings set = HostSettings::resolve([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(set.baiduhost, "127.0.0.1:4321");
  EXPECT_EQ(set.communityhost, "127.0.0.1:8080");  // empty means unset
  EXPECT_EQ(set.suggesthost, "127.0.0.1:99");
}

}  // namespace
}  // namespace vantorel
