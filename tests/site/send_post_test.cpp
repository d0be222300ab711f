// The program's forum post (/send.php), sent byte for byte as the program sends it.
#include <gtest/gtest.h>

#include <cstdio>

#include "site/support/form_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// A share as the program writes it: the notice, an empty line, the header line and 300 rows,
// every line ending in CR LF.
std::string share_message() {
  std::string text = g("本帖仅提供最多300个关键词浏览，如要查询更多内容请使用Vantorel！！") +
                     "\r\n\r\n" + g("序号,关键词,百度收录量") + "\r\n";
  for (int i = 1; i <= 300; ++i) {
    // Each row carries the characters that mean something in a form body. Row 12 holds
    // "a&b=c+d%12,12000": from row 10 on, the "%" is followed by two digits, so decoding the body
    // twice would turn "%12" into a single byte and the comparison would fail.
    text += std::to_string(i) + "," + g("工具") + " a&b=c+d%" + std::to_string(i) + "," +
            std::to_string(i * 1000) + "\r\n";
  }
  return text;
}

std::string share_subject() {
  return g("[关键词分享] 查询“工具”，共查询到501个关键词！时间：2024/5/1 8:30:05");
}

// No session cookie or form token is passed here; the username field in the body names the
// account.
HttpReply post(const SiteProcess& site, const Fields& fields) {
  return send_raw(site.port(), send_post_request(post_body(fields)));
}

std::int64_t thread_count(const SiteProcess& site) {
  return query_int(site.db_path(), "SELECT COUNT(*) FROM threads");
}

// The program's request with the Host line replaced and browser header lines added.
std::string with_browser_headers(std::string request, const std::string& host,
                                 const std::string& lines) {
  const std::string program_host = "\r\nHost: 127.0.0.1\r\n";
  const std::size_t at = request.find(program_host);
  EXPECT_NE(at, std::string::npos);
  request.replace(at, program_host.size(), "\r\nHost: " + host + "\r\n" + lines);
  return request;
}

TEST(SiteSendPost, RefusesPostsThatBrowsersMarkAsFromAnotherSite) {
  struct Case {
    std::string lines;  // header lines added to the program's request
    int status;
  };
  SiteProcess site;
  const std::string own = "http://" + site.host();
  const Case cases[] = {
      {"", 200},
      {"Origin: http://evil.example\r\n", 403},
      {"Origin: null\r\n", 403},
      {"Origin: \r\n", 403},
      {"Origin: " + own + ".evil.example\r\n", 403},
      {"Sec-Fetch-Site: cross-site\r\n", 403},
      {"Origin: " + own + "\r\nSec-Fetch-Site: cross-site\r\n", 403},
      {"Origin: " + own + "\r\nSec-Fetch-Site: same-origin\r\n", 200},
      {"Sec-Fetch-Site: none\r\n", 200},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // An account per case: one thread per account per minute.
    const std::string name = "poster" + std::to_string(i++);
    site.add_user(name, name + "@example.cn", "secret1");
    const std::int64_t before = thread_count(site);
    const std::string request =
        send_post_request(post_body(share_fields(name, share_subject(), share_message())));
    const HttpReply reply =
        send_raw(site.port(), with_browser_headers(request, site.host(), c.lines));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(thread_count(site), before + (c.status == 200 ? 1 : 0));
  }
}

TEST(SiteSendPost, StoresTheThreadAndShowsItsBytesUnchanged) {
  SiteProcess site;
  site.add_user("Tom&Jerry", "t@example.cn", "secret1");
  const std::string subject = share_subject();
  const std::string message = share_message();
  const std::string body = post_body(share_fields("Tom&Jerry", subject, message));
  ASSERT_GT(body.size(), 8192u);  // beyond the HTTP library's own limit for form bodies
  // The body ends with a separator, so the site has to accept an empty piece after the last field.
  ASSERT_EQ(body.back(), '&');

  const HttpReply reply = send_raw(site.port(), send_post_request(body));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "text/html; charset=GBK");

  // The site is new and holds one thread, so the queries need no WHERE clause. Both sides are GBK
  // bytes.
  EXPECT_EQ(query_bytes(site.db_path(), "SELECT subject FROM threads"), subject);
  EXPECT_EQ(query_bytes(site.db_path(), "SELECT message FROM threads"), message);
  const std::string tid = std::to_string(query_int(site.db_path(), "SELECT id FROM threads"));

  const HttpReply page = send_raw(site.port(), get_request(site.host(), "/thread.php?tid=" + tid));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=GBK");
  // The page escapes markup, so the text is unescaped before the comparison. If a tag is missing,
  // value_or("") turns that into a plain mismatch.
  EXPECT_EQ(unescape_markup(between(page.body, "<h1>", "</h1>").value_or("")), subject);
  EXPECT_EQ(unescape_markup(between(page.body, "<pre class=\"message\">", "</pre>").value_or("")),
            message);

  const HttpReply home = send_raw(site.port(), get_request(site.host(), "/"));
  // The subject can be matched as it stands because it has none of the five escaped characters,
  // and GBK trail bytes start at 40 hex, above all of them. The account name does contain "&" and
  // is expected escaped.
  EXPECT_NE(home.body.find("/thread.php?tid=" + tid + "\">" + subject + "</a>"), std::string::npos);
  EXPECT_NE(home.body.find("Tom&amp;Jerry"), std::string::npos);

  // The account got its point and its thread, as the next sign-in tells.
  const SigninXml xml = read_signin_xml(
      send_raw(site.port(), signin_request(site.host(), "Tom&Jerry", "secret1")).body);
  ASSERT_EQ(xml.entries.size(), 11u);
  EXPECT_EQ(xml.entries[5], "1");
  EXPECT_EQ(xml.entries[6], "1");

  // And it is among the account's own threads.
  const HttpReply jump = send_raw(site.port(), jump_request(site.host(), "Tom&Jerry", "secret1"));
  // send_raw() keeps no cookies between calls, so the session opened by the jump reply is handed
  // over explicitly.
  const HttpReply mine = send_raw(
      site.port(), get_request(site.host(), "/my.php?item=threads", session_cookie_of(jump)));
  EXPECT_NE(mine.body.find("/thread.php?tid=" + tid + "\""), std::string::npos);
}

TEST(SiteSendPost, AccountNamedInGbkAndMessageAtTheLimits) {
  SiteProcess site;
  // add_user() is given UTF-8, while the posted fields must be GBK; the last check compares the
  // stored name with the GBK form.
  site.add_user("李四", "l@example.cn", "secret1");
  // 255 bytes is the longest subject accepted; the next test has 256 refused with 413.
  const std::string subject(255, 'S');
  std::string message;
  while (message.size() < 64 * 1024) message += g("关键词") + "\r\n";
  // Each line is 6 bytes of GBK plus CR LF, 8 in all, so 8192 lines make exactly 65536 bytes and
  // nothing is cut. A line whose length does not divide 65536 would be cut here, possibly inside a
  // character.
  message.resize(64 * 1024);
  EXPECT_EQ(post(site, share_fields(g("李四"), subject, message)).status, 200);
  EXPECT_EQ(query_bytes(site.db_path(), "SELECT message FROM threads"), message);
  EXPECT_EQ(query_bytes(site.db_path(),
                        "SELECT a.name FROM threads t JOIN accounts a ON a.id = t.account_id"),
            g("李四"));
}

TEST(SiteSendPost, AnythingElseGetsA4xxAndStoresNothing) {
  SiteProcess site;
  site.add_user("frank", "f@example.cn", "secret1");
  const std::string ok_subject = g("主题");
  const std::string ok_message = g("内容") + "\r\n";
  // Gives a valid share with one value replaced. A name that matches no field changes nothing, and
  // the case would then post a valid share.
  auto with = [&](std::string name, std::string value) {
    Fields fields = share_fields("frank", ok_subject, ok_message);
    for (auto& field : fields) {
      if (field.first == name) field.second = value;
    }
    return fields;
  };
  auto without = [&](std::string name) {
    Fields fields = share_fields("frank", ok_subject, ok_message);
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
    return fields;
  };
  // Both subjects are acceptable on their own, so only the repetition can cause the refusal.
  Fields duplicated = share_fields("frank", ok_subject, ok_message);
  duplicated.emplace_back("subject", "again");

  struct Case {
    const char* what;
    Fields fields;
    int status;
  };
  // Each row departs from a valid share in one respect, so its status belongs to that fault: 413
  // for size, 403 for the account, 400 for the rest. The sizes lie one byte above the limits
  // accepted in the test before.
  const Case cases[] = {
      {"subject of 256 bytes", with("subject", std::string(256, 's')), 413},
      {"message over 64 KiB", with("message", std::string(64 * 1024 + 1, 'm')), 413},
      {"action other than newthread", with("action", "reply"), 400},
      {"forum other than 19", with("fid", "20"), 400},
      {"unknown account", with("username", "nobody"), 403},
      {"empty account name", with("username", ""), 403},
      {"empty subject", with("subject", ""), 400},
      {"empty message", with("message", ""), 400},
      {"line break in the subject", with("subject", "a\r\nb"), 400},
      {"no username", without("username"), 400},
      {"no fid", without("fid"), 400},
      {"subject twice", duplicated, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(post(site, c.fields).status, c.status);
  }

  // Not a form at all, and a body beyond any share.
  std::string not_form = send_post_request(post_body(share_fields("frank", "a", "b")));
  // 33 is the length of the media type being replaced. Only the header changes, so the body is
  // still a valid form and the 415 comes from the declared type.
  not_form.replace(not_form.find("application/x-www-form-urlencoded"), 33, "text/plain");
  EXPECT_EQ(send_raw(site.port(), not_form).status, 415);
  // Even with every byte escaped to three characters, a 65536-byte message takes 196608 bytes,
  // well under the 307200 sent here.
  EXPECT_EQ(send_raw(site.port(), send_post_request(std::string(300 * 1024, 'x'))).status, 413);

  EXPECT_EQ(thread_count(site), 0);
  EXPECT_EQ(query_int(site.db_path(), "SELECT points FROM accounts"), 0);
}

// The largest body the route keeps is read and handled; one byte more is refused before any
// handler sees it, whether its length is declared or it comes in chunks.
TEST(SiteSendPost, TheLargestBodyIsHandledAndALongerOneGets413) {
  SiteProcess site;
  site.add_user("ivan", "i@example.cn", "secret1");
  site.add_user("judy", "j@example.cn", "secret1");
  constexpr std::size_t kLargest = 3 * (255 + 64 * 1024) + 1024;
  const auto padded = [](const std::string& user, std::size_t size) {
    std::string body = post_body(share_fields(user, "padded", "x")) + "pad=";
    body.resize(size, 'p');
    return body;
  };
  const auto chunked = [](const std::string& body) {
    std::string request = send_post_request("");
    request.replace(request.find("Content-Length: 0"), 17, "Transfer-Encoding: chunked");
    request.replace(request.find("HTTP/1.0"), 8, "HTTP/1.1");
    for (std::size_t at = 0; at < body.size(); at += 4096) {
      const std::string piece = body.substr(at, 4096);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      request += size + piece + "\r\n";
    }
    return request + "0\r\n\r\n";
  };
  EXPECT_EQ(send_raw(site.port(), send_post_request(padded("ivan", kLargest))).status, 200);
  EXPECT_EQ(send_raw(site.port(), send_post_request(padded("ivan", kLargest + 1))).status, 413);
  EXPECT_EQ(send_raw(site.port(), chunked(padded("judy", kLargest))).status, 200);
  EXPECT_EQ(send_raw(site.port(), chunked(padded("judy", kLargest + 1))).status, 413);
  EXPECT_EQ(thread_count(site), 2);
}

TEST(SiteSendPost, OneThreadPerAccountPerMinute) {
  SiteProcess site;
  site.add_user("grace", "g@example.cn", "secret1");
  site.add_user("heidi", "h@example.cn", "secret1");
  EXPECT_EQ(post(site, share_fields("grace", "first", "one")).status, 200);
  EXPECT_EQ(post(site, share_fields("grace", "second", "two")).status, 429);
  // The limit is kept per account: this post succeeds right after grace was refused. Two of the
  // three posts are stored.
  EXPECT_EQ(post(site, share_fields("heidi", "other account", "three")).status, 200);
  EXPECT_EQ(thread_count(site), 2);

  // Moving the stored times back 61 seconds stands in for waiting out the minute.
  exec_sql(site.db_path(), "UPDATE threads SET created_at = created_at - 61");
  EXPECT_EQ(post(site, share_fields("grace", "a minute later", "four")).status, 200);
  EXPECT_EQ(thread_count(site), 3);
  // The name is compared as a BLOB because SQLite never treats a TEXT value as equal to a BLOB.
  // The 2 counts grace's accepted posts; the refused one earned no point.
  EXPECT_EQ(
      query_int(site.db_path(), "SELECT points FROM accounts WHERE name = CAST('grace' AS BLOB)"),
      2);
}

}  // namespace
}  // namespace vantorel::site_test
