// The community site against slow, hostile and heavy clients; prints figures, asserts nothing.
//   1. 1,000 connections that send a header byte every 5 s: latency of GET / meanwhile.
//   2. 8 connections that each send 1,000,000 header lines: the site's memory growth.
//   3. 50 clients that sign in again and again: latency of GET / and of the sign-ins.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "site/support/program_requests.h"
#include "site/support/raw_http.h"
#include "site/support/site_process.h"

using namespace vantorel::site_test;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays as it was, and rounds the rank down without
// interpolating: for 600 values and p = 99, 0.99 * 599 = 593.01 picks index 593. With no values it
// returns 0, which also keeps size() - 1 from wrapping round.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p / 100.0 * static_cast<double>(values.size() - 1));
  return values[index];
}

// One GET / on a new connection, as a browser's first request; its time in milliseconds, or a
// negative value when it failed.
double time_home_page(const SiteProcess& site) {
  const Clock::time_point start = Clock::now();
  try {
    if (send_raw(site.port(), get_request(site.host(), "/")).status != 200) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  return ms_since(start);
}

// GET / every 20 ms for the given time; prints p50 and p99 beside the target.
void sample_home_page(const SiteProcess& site, std::chrono::seconds how_long, double target_ms) {
  std::vector<double> times;
  int failed = 0;
  const Clock::time_point end = Clock::now() + how_long;
  while (Clock::now() < end) {
    const double t = time_home_page(site);
    if (t < 0) {
      // Failures are counted apart, since their -1 would pull the percentiles down.
      ++failed;
    } else {
      times.push_back(t);
    }
    // The wait follows each reply, so requests never overlap and a slower site yields fewer
    // samples: at most about 750 in 15 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf(
      "  GET /: %zu answered, %d failed; p50 %.1f ms, p99 %.1f ms (target p99 <= %.0f ms)\n",
      times.size(), failed, percentile(times, 50), percentile(times, 99), target_ms);
}

// Matches the name with its colon, so a longer name with the same start is not taken for it. For
// "VmRSS:   5120 kB", stol skips the blanks and stops at the unit, giving 5120. Returns -1 when
// the file or the field is not there.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

void slow_clients() {
  constexpr int kSlow = 1000;
  std::printf("1. %d slow clients, a header byte every 5 s each\n", kSlow);
  SiteProcess site;
  // Declared after the site, so these connections are closed before the site object is destroyed.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(site.port()));
    // The last header has no line end, so the request stays unfinished and each later "z" only
    // lengthens its value.
    slow.back()->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& connection : slow) connection->try_send("z");
      // 50 waits of 100 ms make the 5 s between bytes, and the short steps let the thread notice
      // done quickly.
      for (int i = 0; i < 50 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  sample_home_page(site, std::chrono::seconds(15), 100);
  done = true;
  // The count below sends on the same connections, so the drip thread must have ended first.
  drip.join();
  int open = 0;
  for (auto& connection : slow) open += connection->try_send("z") ? 1 : 0;
  std::printf("  slow connections still open at the end: %d of %d\n", open, kSlow);
}

void header_flood() {
  constexpr int kFlooders = 8;
  constexpr int kLines = 1'000'000;
  std::printf("2. %d clients, %d header lines each\n", kFlooders, kLines);
  SiteProcess site;
  // One request before the baseline, so that what the site sets up for its first page is not
  // counted as growth.
  time_home_page(site);
  const long before = status_kib(site.pid(), "VmRSS");
  std::atomic<int> cut_off{0};
  std::vector<std::thread> flooders;
  for (int f = 0; f < kFlooders; ++f) {
    flooders.emplace_back([&] {
      std::string lines;
      // One block of 1000 lines, sent up to 1000 times to reach kLines; the first failed send ends
      // the loop.
      for (int i = 0; i < 1000; ++i) lines += "X-Flood: " + std::to_string(i) + "\r\n";
      RawConnection flood(site.port());
      bool cut = !flood.try_send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      for (int sent = 0; !cut && sent < kLines; sent += 1000) cut = !flood.try_send(lines);
      // The blank line that completes the header goes out only if every block was accepted.
      if (!cut) flood.try_send("\r\n");
      try {
        // The reply is read even after a cut-off, as a 431 may have arrived before the connection
        // closed.
        if (read_reply(flood).status == 431) ++cut_off;
      } catch (const std::exception&) {
      }
    });
  }
  for (std::thread& t : flooders) t.join();
  const long after = status_kib(site.pid(), "VmRSS");
  // VmHWM is the highest resident size so far, so it catches a rise that was over before the
  // flooders were joined.
  const long peak = status_kib(site.pid(), "VmHWM");
  std::printf("  answered 431: %d of %d\n", cut_off.load(), kFlooders);
  std::printf(
      "  RSS before %.1f MB, after %.1f MB, peak %.1f MB: growth %.1f MB (target < 50 MB)\n",
      before / 1024.0, after / 1024.0, peak / 1024.0, (std::max(after, peak) - before) / 1024.0);
}

void signin_load() {
  constexpr int kClients = 50;
  std::printf("3. %d clients signing in again and again\n", kClients);
  SiteProcess site;
  site.add_user("bench", "bench@example.cn", "bench-password");
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::vector<double> signin_times;
  int busy = 0;
  int failed = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      while (!done) {
        const Clock::time_point start = Clock::now();
        // Stays 0 when the request throws, which counts it as failed below.
        int status = 0;
        try {
          status =
              send_raw(site.port(), signin_request(site.host(), "bench", "bench-password"), 120)
                  .status;
        } catch (const std::exception&) {
        }
        // Taken before the lock, so waiting for other clients is not part of the sign-in time.
        const double t = ms_since(start);
        std::lock_guard lock(mutex);
        if (status == 200) {
          signin_times.push_back(t);
        } else if (status == 503) {
          ++busy;
        } else {
          ++failed;
        }
        if (status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  // Lets the sign-ins get under way before the home page is sampled.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  sample_home_page(site, std::chrono::seconds(15), 50);
  done = true;
  // After the joins no client touches the counters, so they are read without the mutex.
  for (std::thread& t : clients) t.join();
  std::printf(
      "  sign-ins: %zu answered (p50 %.0f ms, p99 %.0f ms), %d turned away with 503, "
      "%d failed\n",
      signin_times.size(), percentile(signin_times, 50), percentile(signin_times, 99), busy,
      failed);
}

}  // namespace

int main() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Raises the soft limit on open files to the hard one, for the 1,000 sockets of the first
  // scenario. It comes before any site is started because child processes inherit the limit.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  std::printf("vantorel-site under load (%u cores)\n", std::thread::hardware_concurrency());
  slow_clients();
  header_flood();
  signin_load();
  return 0;
}
