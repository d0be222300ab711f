// The site started on demand: the listening socket handed over by the service manager's
// protocol (LISTEN_PID, LISTEN_FDS), through systemd's own launcher.
#include "site/socket_activation.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "site/support/raw_http.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace vantorel::site_test {
namespace {

using namespace std::chrono_literals;
using testing::Subprocess;
using testing::TempDir;

TEST(SocketActivation, TheVariablesSayWhetherASocketIsHandedOver) {
  struct Case {
    const char* pid;  // "self": this process
    const char* fds;
    int count;
    bool error;
  };
  const Case cases[] = {
      {nullptr, nullptr, 0, false},                        // started by hand
      {"self", nullptr, 0, false},  {"1", "1", 0, false},  // inherited, meant for another process
      {"0x10", "1", 0, false},                             // no process id
      {" self", "1", 0, false},                            // not digits alone
      {"self", "0", 0, false},      {"self", "1", 1, false},
      {"self", "2", 0, true},  // the site takes one socket
      {"self", "", 0, true},        {"self", "1x", 0, true},
      {"self", "-1", 0, true},      {"self", "99999999999", 0, true},
  };
  const std::string self = std::to_string(getpid());
  for (const Case& c : cases) {
    std::string pid = c.pid ? c.pid : "";
    if (const auto at = pid.find("self"); at != std::string::npos) pid.replace(at, 4, self);
    SCOPED_TRACE(std::string(c.pid ? c.pid : "(unset)") + " / " + (c.fds ? c.fds : "(unset)"));
    const site::ActivationCount got =
        site::activation_count(c.pid ? pid.c_str() : nullptr, c.fds, getpid());
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(got.error.has_value(), c.error);
  }
}

// A port on 127.0.0.1 that nothing holds now.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string launcher() {
  for (const char* path : {"/usr/bin/systemd-socket-activate", "/bin/systemd-socket-activate"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

TEST(SocketActivation, TheSiteServesTheSocketItIsHandedAndRefusesOthers) {
  const std::string activate = launcher();
  if (activate.empty()) GTEST_SKIP() << "systemd-socket-activate (package systemd) is missing";
  struct Case {
    const char* name;
    std::vector<std::string> sockets;  // the launcher's options; PORT is the free port
    bool serves;
    const char* said;  // in the site's log
  };
  const Case cases[] = {
      {"one stream socket", {"--listen=127.0.0.1:PORT"}, true, "handed over"},
      {"two sockets",
       {"--listen=127.0.0.1:PORT", "--listen=127.0.0.1:PORT2"},
       false,
       "handed over 2 sockets"},
      {"a datagram socket",
       {"--datagram", "--listen=127.0.0.1:PORT"},
       false,
       "not a listening stream socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const int port = free_port();
    std::vector<std::string> args;
    for (std::string option : c.sockets) {
      if (const auto at = option.find("PORT2"); at != std::string::npos) {
        option.replace(at, 5, std::to_string(free_port()));
      } else if (const auto at1 = option.find("PORT"); at1 != std::string::npos) {
        option.replace(at1, 4, std::to_string(port));
      }
      args.push_back(option);
    }
    // --listen names a port nobody may use: what the site serves is the socket it is handed.
    args.insert(args.end(), {VANTOREL_SITE, "--listen", "127.0.0.1:1", "--db", dir / "site.db"});
    Subprocess site(activate, args, {}, Subprocess::Streams{"/dev/null", dir / "out", dir / "err"});
    // The launcher listens first and starts the site at the first connection (or datagram).
    const auto log = [&] { return Subprocess::slurp(dir / "err"); };
    // It says so once it listens on every socket.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const auto sockets_said = [&] {
      const std::string text = log();
      std::size_t n = 0;
      for (auto at = text.find("Listening on"); at != std::string::npos;
           at = text.find("Listening on", at + 1)) {
        ++n;
      }
      return n;
    };
    const auto listens =
        std::count_if(c.sockets.begin(), c.sockets.end(),
                      [](const std::string& option) { return option.starts_with("--listen"); });
    while (sockets_said() < static_cast<std::size_t>(listens) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    if (c.serves) {
      const HttpReply reply =
          send_raw(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(reply.status, 200) << log();
      EXPECT_NE(log().find("listening on http://127.0.0.1:" + std::to_string(port) + "/"),
                std::string::npos)
          << log();
      EXPECT_NE(log().find(c.said), std::string::npos) << log();
      EXPECT_EQ(site.stop(SIGTERM), 0) << log();
    } else {
      const int fd = ::socket(AF_INET, c.sockets[0] == "--datagram" ? SOCK_DGRAM : SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::send(fd, "x", 1, 0), 1);
      EXPECT_EQ(site.wait(20s), 1) << log();
      ::close(fd);
      EXPECT_NE(log().find(c.said), std::string::npos) << log();
    }
  }
}

}  // namespace
}  // namespace vantorel::site_test
