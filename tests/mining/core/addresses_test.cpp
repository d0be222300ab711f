/*
 * Pins the exact addresses built for the search services and the community site, and the way host
 * names are chosen. The address functions take a host and raw bytes and do the encoding
 * themselves, so keywords go in as GBK. The host settings are resolved through a lookup function
 * passed in, which keeps the real environment out of the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "account/core/community_site.h"
#include "app/core/host_settings.h"
#include "mining/core/search_service.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

TEST(SearchAddresses, HexEncodeEveryByteOfTheKeyword) {
  const std::string kw = gbk("工具");
  EXPECT_EQ(search_address("www.baidu.com", kw), "http://www.baidu.com/s?wd=%B9%A4%BE%DF");
  EXPECT_EQ(search_address("127.0.0.1:9", ""), "http://127.0.0.1:9/s?wd=");
  // Even plain letters are written as hex here, and a space is %20 instead of a plus.
  EXPECT_EQ(google_lookup_address("www.google.com", "a b"),
            "http://www.google.com/search?q=%61%20%62");
  EXPECT_EQ(baiduindex_lookup_address("index.baidu.com", kw),
            "http://index.baidu.com/main/word.php?word=%B9%A4%BE%DF");
}

// Unlike the search addresses, these leave letters and digits readable. Characters such as & and #
// have to be encoded, or they would end the value early and change the query.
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
  EXPECT_EQ(community::home_address(host), "http://127.0.0.1:8080");
  EXPECT_EQ(community::my_threads_address(host), "http://127.0.0.1:8080/my.php?item=threads");
  EXPECT_EQ(community::change_password_address(host),
            "http://127.0.0.1:8080/memcp.php?action=profile&typeid=1");
}

TEST(HostSettings, DefaultsAndEnvironmentOverrides) {
  const HostSettings defaults = HostSettings::resolve([](const char*) { return nullptr; });
  EXPECT_EQ(defaults.baiduhost, "www.baidu.com");
  EXPECT_EQ(defaults.googlehost, "www.google.com");
  EXPECT_EQ(defaults.baiduindexhost, "index.baidu.com");
  EXPECT_EQ(defaults.communityhost, "127.0.0.1:8080");

  const std::map<std::string, std::string> env = {{"VANTOREL_BAIDU_HOST", "127.0.0.1:4321"},
                                                  {"VANTOREL_COMMUNITY_HOST", ""}};
  // A null pointer stands for an unset variable. The pointer returned otherwise belongs to a
  // string in env, which outlives the call.
  const HostSettings set = HostSettings::resolve([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
  EXPECT_EQ(set.baiduhost, "127.0.0.1:4321");
  EXPECT_EQ(set.communityhost, "127.0.0.1:8080");  // empty means unset
}

}  // namespace
}  // namespace vantorel
