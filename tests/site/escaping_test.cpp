// Markup and SQL metacharacters in names, subjects and messages: stored as they are, shown as
// text, never as markup or as SQL.
#include <gtest/gtest.h>

#include "site/support/form_client.h"
#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// Holds the five characters that HTML escaping replaces, plus the semicolon and dashes that matter
// in SQL. It is plain ASCII, so its GBK bytes are the same and g() is not needed.
const std::string kName = "<i>'\"&;--";
const std::string kSubject = "<script>alert(1)</script>' OR '1'='1'; DROP TABLE threads;--";
// The closing pre tag would end the block that shows the message, and the quote and bracket would
// end an SQL value list.
const std::string kMessage = "</pre><script>alert(2)</script>\r\n'); DELETE FROM accounts;--";

TEST(SiteEscaping, MetacharactersAreShownAsText) {
  SiteProcess site;
  site.add_user(kName, "x@example.cn", "secret1");
  ASSERT_EQ(
      send_raw(site.port(), send_post_request(post_body(share_fields(kName, kSubject, kMessage))))
          .status,
      200);
  // The stored subject must equal the raw input, so escaping belongs to the output. Escaping on
  // storage as well would show readers the entities themselves.
  EXPECT_EQ(query_bytes(site.db_path(), "SELECT subject FROM threads"), kSubject);
  const std::string tid = std::to_string(query_int(site.db_path(), "SELECT id FROM threads"));
  const std::string uid = std::to_string(query_int(site.db_path(), "SELECT id FROM accounts"));

  // In "&amp;;" the first semicolon ends the entity and the second is the name's own.
  const std::string escaped_name = "&lt;i&gt;&#39;&quot;&amp;;--";
  const std::string escaped_subject =
      "&lt;script&gt;alert(1)&lt;/script&gt;&#39; OR &#39;1&#39;=&#39;1&#39;; DROP TABLE "
      "threads;--";
  // The home page, the thread and the author's page each show both the name and the subject, so
  // one set of checks fits all three.
  const std::string pages[] = {"/", "/thread.php?tid=" + tid, "/space.php?uid=" + uid};
  for (const std::string& target : pages) {
    SCOPED_TRACE(target);
    const HttpReply page = send_raw(site.port(), get_request(site.host(), target));
    ASSERT_EQ(page.status, 200);
    // The tag is left open so that a script element with attributes would be found too. It also
    // means that these pages cannot have scripts of their own without a change here.
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
    EXPECT_EQ(page.body.find("<i>"), std::string::npos);
    // The escaped forms must be present as well, since a page that left the texts out would pass
    // the two checks above.
    EXPECT_NE(page.body.find(escaped_name), std::string::npos);
    EXPECT_NE(page.body.find(escaped_subject), std::string::npos);
  }
  const HttpReply thread =
      send_raw(site.port(), get_request(site.host(), "/thread.php?tid=" + tid));
  // An unescaped closing tag in the message would end the captured text early, and the comparison
  // would fail. The line break must survive as well.
  EXPECT_EQ(unescape_markup(between(thread.body, "<pre class=\"message\">", "</pre>").value_or("")),
            kMessage);

  // The sign-in reply stays well-formed and carries the name unchanged.
  const SigninXml xml =
      read_signin_xml(send_raw(site.port(), signin_request(site.host(), kName, "secret1")).body);
  ASSERT_TRUE(xml.well_formed);
  // Stops the test before entry 1 is read from a list that may be too short.
  ASSERT_EQ(xml.entries.size(), 11u);
  EXPECT_EQ(xml.entries[1], kName);

  // Nothing was dropped or deleted.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM threads"), 1);
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM accounts"), 1);
}

TEST(SiteEscaping, SqlInNamesMatchesNoOtherAccount) {
  SiteProcess site;
  site.add_user("bob", "b@example.cn", "secret1");
  // Each name is sent with bob's real password, so matching his row by mistake would sign in. The
  // last two are LIKE patterns: "%" matches any name and "_ob" matches "bob".
  for (const char* name : {"' OR '1'='1", "bob' --", "bob'; --", "%", "_ob"}) {
    SCOPED_TRACE(name);
    const HttpReply reply = send_raw(site.port(), signin_request(site.host(), name, "secret1"));
    EXPECT_FALSE(read_signin_xml(reply.body).has_declaration);
    EXPECT_EQ(send_raw(site.port(),
                       send_post_request(post_body(share_fields(name, "subject", "message"))))
                  .status,
              403);
  }
  // The share is refused for each of these names with 403, and none may leave a thread behind.
  EXPECT_EQ(query_int(site.db_path(), "SELECT COUNT(*) FROM threads"), 0);
}

TEST(SiteEscaping, RegisterFormEchoesTheNameAsText) {
  SiteProcess site;
  FormClient browser(site.port());
  browser.get("/register.php");
  // Rejected (the confirmation differs), so the form comes back holding the typed name.
  const HttpReply reply = browser.post("/register.php", {{"username", "\"><script>x</script>"},
                                                         {"password", "secret1"},
                                                         {"password2", "secret2"},
                                                         {"email", "a@example.cn"}});
  EXPECT_EQ(reply.status, 422);
  EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
  // The quote and bracket typed first would close the value attribute and the input tag if they
  // came back unescaped.
  EXPECT_NE(reply.body.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""),
            std::string::npos);
}

}  // namespace
}  // namespace vantorel::site_test
