/*
 * Checks what SecretServiceKey answers when no Secret Service can be reached: unavailable from
 * both find and keep, with a problem text that tells a missing bus from a bus without the service.
 * Environment variables set through ScopedEnv decide which bus is looked for, and PrivateBus
 * supplies a real one in a temp folder. Tests that need dbus-daemon skip themselves where it does
 * not come up. CredentialKeys is also checked to fall back to a KeyFile.
 */
#include "account/secret_service_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;
using Status = KeyAnswer::Status;

// A private session bus on a socket in `dir`, with no service that could be started: the Secret
// Service is not on it.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir) : socket_(dir / "bus") {
    const std::filesystem::path config = dir / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket_.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
    try {
      daemon_ = std::make_unique<testing::Subprocess>(
          "dbus-daemon", std::vector<std::string>{"--nofork", "--config-file=" + config.string()},
          std::map<std::string, std::string>{},
          testing::Subprocess::Streams{"/dev/null", (dir / "bus.log").string(), ""});
    } catch (const std::runtime_error&) {
      return;  // no dbus-daemon here: running() says so
    }
    // The daemon makes its socket some time after it starts. Up to 500 waits of 10 ms give it
    // about 5 seconds; if the socket has not appeared by then, running() returns false and the
    // test is skipped.
    for (int i = 0; i < 500 && !std::filesystem::exists(socket_); ++i) {
      std::this_thread::sleep_for(10ms);
    }
  }

  // Needs both a started process and the socket it listens on; a failed start leaves daemon_ null.
  bool running() const { return daemon_ && std::filesystem::exists(socket_); }
  std::string address() const { return "unix:path=" + socket_.string(); }

 private:
  std::filesystem::path socket_;
  std::unique_ptr<testing::Subprocess> daemon_;
};

TEST(SecretServiceKey, WithoutASessionBusTheKeyFileIsUsed) {
  TempDir dir;
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  EXPECT_FALSE(session_bus_reachable());

  SecretServiceKey service;
  const KeyAnswer found = service.find();
  EXPECT_EQ(found.status, Status::unavailable);
  EXPECT_NE(found.problem.find("no session bus"), std::string::npos) << found.problem;
  EXPECT_EQ(service.keep(new_credential_key()).status, Status::unavailable);

  // The first source has just been seen to answer unavailable, so for_writing has to get its key
  // through the second.
  std::vector<std::unique_ptr<KeySource>> sources;
  sources.push_back(std::make_unique<SecretServiceKey>());
  sources.push_back(std::make_unique<KeyFile>(dir.path() / "data" / "vantorel"));
  CredentialKeys keys(std::move(sources));
  const CredentialKey key = keys.for_writing();
  // A fresh KeyFile on the same folder finds the key, so it was written to disk and is not merely
  // held by keys.
  EXPECT_EQ(KeyFile(dir.path() / "data" / "vantorel").find().key, key);
  EXPECT_EQ(keys.for_reading(), std::vector<CredentialKey>{key});
}

TEST(SecretServiceKey, ABusSocketInTheRuntimeFolderCountsAsReachable) {
  TempDir dir;
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "");
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  // Checked before the daemon starts, with the same environment, so that the later true can only
  // come from the socket in the runtime folder.
  EXPECT_FALSE(session_bus_reachable());
  PrivateBus bus(dir.path());
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not installed";
  EXPECT_TRUE(session_bus_reachable());
}

TEST(SecretServiceKey, ABusWithoutTheServiceAnswersUnavailable) {
  TempDir dir;
  PrivateBus bus(dir.path());
  if (!bus.running()) GTEST_SKIP() << "dbus-daemon is not installed";
  // address() returns a temporary string; the named copy keeps the characters behind c_str() alive
  // until the end of the test.
  const std::string address = bus.address();
  ScopedEnv env("DBUS_SESSION_BUS_ADDRESS", address.c_str());

  SecretServiceKey service(5s);
  const KeyAnswer found = service.find();
  EXPECT_EQ(found.status, Status::unavailable);
  EXPECT_NE(found.problem.find("Secret Service"), std::string::npos) << found.problem;
  // The bus itself answered that nobody provides the service.
  EXPECT_EQ(found.problem.find("no session bus"), std::string::npos) << found.problem;
  EXPECT_EQ(found.problem.find("in time"), std::string::npos) << found.problem;
  EXPECT_EQ(service.keep(new_credential_key()).status, Status::unavailable);
}

}  // namespace
}  // namespace vantorel
