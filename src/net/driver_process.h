// The WebDriver server (chromedriver) as a process of ours, and every process it starts (the
// browser and the browser's own), gone when we are done with them or when this process dies,
// however it dies. A keeper process stands between: forked from us, it starts the server in a
// process group of its own (with the parent-death signal SIGKILL, so the server dies with the
// keeper) and waits on a pipe whose other end only we hold. When that end closes (we close it,
// or the kernel does as this process dies, SIGKILL included) the keeper kills the server's
// whole group, which holds the browser, reaps what is left (as a subreaper, the browser's
// daemonised helpers come to it) and exits.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

class DriverProcess {
 public:
  DriverProcess() = default;
  // Stops the server's group, as stop() does.
  ~DriverProcess();
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Starts `program` with `args` plus "--port=0", its output to `log_file`, and waits (up to
  // `wait`) for the port it says it listens on. Returns what went wrong, if anything.
  std::optional<std::string> start(const std::string& program, std::vector<std::string> args,
                                   const std::string& log_file,
                                   std::chrono::milliseconds wait = std::chrono::seconds(20));
  int port() const { return port_; }
  // The server's process group, which its browser shares; 0 when not running.
  pid_t group() const { return group_; }
  // Kills the server's group and waits for the keeper to end. Safe to call again.
  void stop();
  // The same without waiting, from any thread, while another may be talking to the server:
  // its commands then fail at once. stop() still reaps the keeper.
  void kill_now();

 private:
  pid_t keeper_ = 0;
  pid_t group_ = 0;
  std::atomic<int> pipe_{-1};  // our end of the keeper's pipe
  int port_ = 0;
};

// The program's full path when it is an executable file on PATH.
std::optional<std::string> find_on_path(const std::string& name);

// The peak resident memory (VmHWM) of every live process in the process group, added up, in
// bytes; 0 when none is found.
std::size_t group_peak_memory(pid_t group);
// This process's peak resident memory (VmHWM), in bytes.
std::size_t own_peak_memory();

}  // namespace vantorel
