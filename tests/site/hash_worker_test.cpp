// The password hashing workers dying under the site (kill -9, as the memory killer would): each
// is replaced and reaped, and the sign-ins that fail meanwhile cost the account nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/signin_xml.h"
#include "site/support/site_db.h"
#include "site/support/site_process.h"

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when the process is gone.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Kills every worker and waits until each is dead (a zombie, or already reaped).
std::vector<pid_t> kill_workers(const SiteProcess& site) {
  const std::vector<pid_t> workers = site.children();
  EXPECT_FALSE(workers.empty());
  for (pid_t pid : workers) EXPECT_EQ(kill(pid, SIGKILL), 0);
  for (pid_t pid : workers) {
    for (int i = 0; i < 1000 && process_state(pid) != 'Z' && process_state(pid) != 0; ++i)
      std::this_thread::sleep_for(10ms);
  }
  return workers;
}

bool any_left(const std::vector<pid_t>& pids) {
  for (pid_t pid : pids) {
    if (process_state(pid) != 0) return true;
  }
  return false;
}

struct Replies {
  int accepted = 0;
  int rejected = 0;
  int failed = 0;  // 500
};

// Signs in until every one of the killed workers has been reaped (each hashing thread meets
// its dead worker once), counting the replies.
Replies sign_in_until_reaped(const SiteProcess& site, const std::vector<pid_t>& killed,
                             const std::string& password) {
  Replies replies;
  for (int i = 0; i < 200 && any_left(killed); ++i) {
    const HttpReply reply = send_raw(site.port(), signin_request(site.host(), "alice", password));
    if (reply.status == 500) {
      ++replies.failed;
      continue;
    }
    EXPECT_EQ(reply.status, 200);
    const SigninXml xml = read_signin_xml(reply.body);
    if (xml.has_declaration)
      ++replies.accepted;
    else
      ++replies.rejected;
  }
  EXPECT_FALSE(any_left(killed)) << "a killed worker was never reaped";
  return replies;
}

std::int64_t recorded_failures(const SiteProcess& site) {
  return query_int(site.db_path(), "SELECT COUNT(*) FROM signin_failures");
}

TEST(SiteHashWorkers, KilledWorkersAreReplacedAndReaped) {
  SiteProcess site;
  site.add_user("alice", "a@example.cn", "right-password");
  const std::vector<pid_t> killed = kill_workers(site);
  const Replies replies = sign_in_until_reaped(site, killed, "right-password");
  // One failed request per dead worker, and no other failure.
  EXPECT_EQ(replies.failed, static_cast<int>(killed.size()));
  EXPECT_EQ(replies.rejected, 0);
  // As many workers as before, none of them the killed ones.
  const std::vector<pid_t> now = site.children();
  EXPECT_EQ(now.size(), killed.size());
  for (pid_t pid : now) EXPECT_EQ(std::count(killed.begin(), killed.end(), pid), 0);

  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const HttpReply reply =
        send_raw(site.port(), signin_request(site.host(), "alice", "right-password"));
    ASSERT_EQ(reply.status, 200);
    const SigninXml xml = read_signin_xml(reply.body);
    ASSERT_TRUE(xml.has_declaration && xml.entries.size() == 11 && xml.entries[10] == "ok");
  }
  EXPECT_EQ(recorded_failures(site), 0);
}

TEST(SiteHashWorkers, FailedChecksDoNotCountTowardLockOut) {
  SiteProcess site;
  site.add_user("alice", "a@example.cn", "right-password");
  // More failed checks than the lock-out allows failures (ten).
  int failed = 0;
  for (int round = 0; round < 12 && failed <= 11; ++round) {
    failed += sign_in_until_reaped(site, kill_workers(site), "right-password").failed;
  }
  ASSERT_GT(failed, 11);
  EXPECT_EQ(recorded_failures(site), 0);
  const HttpReply reply =
      send_raw(site.port(), signin_request(site.host(), "alice", "right-password"));
  ASSERT_EQ(reply.status, 200);
  EXPECT_TRUE(read_signin_xml(reply.body).has_declaration);
}

TEST(SiteHashWorkers, WrongPasswordsStillCountWhenSomeChecksFail) {
  SiteProcess site;
  site.add_user("alice", "a@example.cn", "right-password");
  const Replies replies = sign_in_until_reaped(site, kill_workers(site), "wrong-password");
  EXPECT_GT(replies.failed, 0);
  EXPECT_EQ(replies.accepted, 0);
  // Exactly the checks that ran and said no are failures.
  EXPECT_EQ(recorded_failures(site), replies.rejected);
}

}  // namespace
}  // namespace vantorel::site_test
