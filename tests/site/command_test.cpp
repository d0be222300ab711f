// vantorel-site as a command: options, add-user, the database it keeps, its log and its
// shutdown.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "site/support/page_text.h"
#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

// Success is judged by the XML declaration in the reply and not by its status, so any reply
// without one counts as refused. Name and password are passed on as given, so Chinese text must
// already be converted with g().
bool signs_in(const SiteProcess& site, std::string_view name, std::string_view password) {
  const HttpReply reply = send_raw(site.port(), signin_request(site.host(), name, password));
  return read_signin_xml(reply.body).has_declaration;
}

// Help goes to standard output with status 0. Arguments that cannot be understood give status 2
// and the usage text on standard error, which keeps them apart from the status 1 of a command that
// was understood but failed.
TEST(SiteCommand, HelpAndArgumentsItCannotUnderstand) {
  const RunResult help = run_site_command({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("vantorel-site [--listen HOST:PORT] [--db FILE]"), std::string::npos);
  EXPECT_NE(help.out.find("add-user NAME EMAIL"), std::string::npos);

  // The port 99999 is above the highest possible one, 65535. The lone --listen lacks its value,
  // and add-user lacks the e-mail address.
  const std::vector<std::vector<std::string>> wrong = {
      {"--listen", "nonsense"},
      {"--listen", "127.0.0.1:99999"},
      {"--listen"},
      {"--bogus"},
      {"add-user", "onlyname"},
      {"frobnicate"},
  };
  for (const auto& args : wrong) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const RunResult r = run_site_command(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
}

// The password comes from standard input. Its line end is dropped but its inner spaces are kept,
// as the sign-in with "pass word 1" at the end shows.
TEST(SiteCommand, AddUserReadsThePasswordAndChecksTheRules) {
  TempDir dir;
  const std::string db = dir / "site.db";
  const RunResult created =
      run_site_command({"--db", db, "add-user", "周八", "z@example.cn"}, "pass word 1\n");
  EXPECT_EQ(created.status, 0) << created.err;
  // The name arrives as UTF-8 on the command line but is stored in GBK: four bytes for these two
  // characters instead of six.
  EXPECT_EQ(query_bytes(db, "SELECT name FROM accounts"), g("周八"));

  EXPECT_EQ(run_site_command({"--db", db, "add-user", "周八", "y@example.cn"}, "secret1\n").status,
            1);  // taken
  EXPECT_EQ(run_site_command({"--db", db, "add-user", "x", "x@example.cn"}, "secret1\n").status,
            1);  // too short
  // With nothing on standard input there is no password to check against the rules, so the status
  // is 2, not 1.
  EXPECT_EQ(run_site_command({"--db", db, "add-user", "nopass", "n@example.cn"}, "").status, 2);
  EXPECT_EQ(query_int(db, "SELECT COUNT(*) FROM accounts"), 1);

  SiteProcess site(db);
  EXPECT_TRUE(signs_in(site, g("周八"), "pass word 1"));
}

TEST(SiteCommand, DatabaseUsesWalAVersionTableAndKeepsDataAcrossRestarts) {
  TempDir dir;
  const std::string db = dir / "site.db";
  {
    SiteProcess site(db);
    site.add_user("kate", "k@example.cn", "secret1");
    // Read through a separate connection while the site is running. WAL mode is recorded in the
    // database file, so other connections see it too.
    EXPECT_EQ(query_bytes(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_int(db, "SELECT version FROM schema_version"), 1);
    EXPECT_EQ(site.stop(), 0);
  }
  {
    // A new process on the same file. The block above ends the first one before this one starts,
    // so the account can only come from the disk.
    SiteProcess again(db);
    EXPECT_TRUE(signs_in(again, "kate", "secret1"));
  }
  // A database from a newer build is left alone.
  exec_sql(db, "UPDATE schema_version SET version = 99");
  // Port 0 asks for any free port, so a port already in use cannot be the reason for the failure.
  const RunResult newer = run_site_command({"--listen", "127.0.0.1:0", "--db", db});
  EXPECT_EQ(newer.status, 1);
  EXPECT_NE(newer.err.find("newer"), std::string::npos);
}

TEST(SiteCommand, StopsCleanlyOnSigintAndSigterm) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    SiteProcess site;
    // A served page shows that the site is up before the signal is sent.
    ASSERT_EQ(send_raw(site.port(), get_request(site.host(), "/")).status, 200);
    EXPECT_EQ(site.stop(signal_number), 0);
    EXPECT_NE(site.log().find("vantorel-site: stopped"), std::string::npos);
  }
}

TEST(SiteCommand, ASecondSiteCannotTakeTheSamePort) {
  SiteProcess site;
  // The host string includes the port, so both processes ask for the same address. The in-memory
  // database rules out a clash over a database file.
  const RunResult second = run_site_command({"--listen", site.host(), "--db", ":memory:"});
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("cannot listen"), std::string::npos);
}

TEST(SiteCommand, OneLogLinePerRequestWithoutPasswordsOrSigninQueries) {
  SiteProcess site;
  site.add_user("leo", "l@example.cn", "Canary-Secret-42");
  const std::string subject = "Canary-Subject-17";
  send_raw(site.port(), signin_request(site.host(), "leo", "Canary-Secret-42"));
  send_raw(site.port(), jump_request(site.host(), "leo", "Canary-Secret-42"));
  send_raw(site.port(), send_post_request(post_body(share_fields("leo", subject, "m"))));
  // The thread shared just above is the first in a new database, so its id is 1.
  send_raw(site.port(), get_request(site.host(), "/thread.php?tid=1"));
  // The site writes a request's line after its reply has gone out.
  std::vector<std::string> request_lines;
  std::string log;
  // Waits up to 200 times 10 ms, about two seconds, and stops as soon as four request lines are
  // there.
  for (int tries = 0; tries < 200 && request_lines.size() < 4; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = site.log();
    // The whole log is read again on each try, so lines kept from the last try would be counted
    // twice.
    request_lines.clear();
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      // Lines with this prefix are the site's own messages, not requests.
      if (line.rfind("vantorel-site:", 0) != 0) request_lines.push_back(line);
    }
  }

  // The whole log is searched, the site's own messages included. The two parameter names would
  // reveal a logged query even if its values were encoded.
  for (const char* secret : {"Canary-Secret-42", "Canary-Subject-17", "user=", "pass="}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d 127\.0\.0\.1 [A-Z]+ \S+ \d{3} \d+)");
  ASSERT_EQ(request_lines.size(), 4u) << log;
  for (const std::string& line : request_lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  // Each line is written when its reply has gone out, so their order may differ from ours.
  for (const char* expected : {" GET /click_user.asp?- 200 ", " GET /jump.asp?- 302 ",
                               " POST /send.php 200 ", " GET /thread.php?tid=1 200 "}) {
    // Four lines in total and one match for each of the four patterns leave no room for a stray or
    // repeated line. The sign-in and jump queries appear as a dash, while the thread's query is
    // kept.
    EXPECT_EQ(std::count_if(request_lines.begin(), request_lines.end(),
                            [&](const std::string& line) {
                              return line.find(expected) != std::string::npos;
                            }),
              1)
        << expected << "\n"
        << log;
  }
}

}  // namespace
}  // namespace vantorel::site_test
