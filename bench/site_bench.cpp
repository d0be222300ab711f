// The community site against slow, hostile and heavy clients; prints figures, asserts nothing.
//   1. 1,000 connections that send a header byte every 2 s: latency of GET / meanwhile.
//   2. 8 connections that each send 1,000,000 header lines: the site's memory growth.
//   3. 50 clients that sign in again and again: latency of GET / and of the sign-ins.
//   4. 4,000 forum posts of the largest legal size, then 4,000 sign-in forms of the browser
//      forms' largest, held one byte short: the site's memory.
//   5. 4,000 header blocks held just short of the 8 KiB header limit, unfinished: the memory.
//   6. 4,096 idle keep-alive connections held: the time a new client waits for GET /.
//   7. The same with 4,096 connections that send their headers slowly.
// Memory is the resident set (VmRSS) of the site process plus its forked hash workers, summed
// (pages the workers share with the site count twice, so the sum errs high).
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The site's resident set plus that of its children, in KiB.
long site_rss_kib(pid_t site) {
  long total = status_kib(site, "VmRSS");
  std::ifstream children("/proc/" + std::to_string(site) + "/task/" + std::to_string(site) +
                         "/children");
  for (pid_t child; children >> child;) total += std::max(0L, status_kib(child, "VmRSS"));
  return total;
}

// The site's open connections: its socket descriptors less the listener and the workers'.
int site_sockets(pid_t site) {
  int sockets = 0;
  const std::string dir = "/proc/" + std::to_string(site) + "/fd";
  DIR* fds = opendir(dir.c_str());
  if (!fds) return -1;
  while (const dirent* entry = readdir(fds)) {
    char target[64] = {};
    const std::string path = dir + "/" + entry->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).rfind("socket:", 0) == 0)
      ++sockets;
  }
  closedir(fds);
  return sockets;
}

// Runs `work(i)` for i in [0, count) on a few threads.
template <typename Work>
void in_parallel(int count, Work work) {
  constexpr int kThreads = 16;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < count; i += kThreads) work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

void slow_clients() {
  constexpr int kSlow = 1000;
  std::printf("1. %d slow clients, a header byte every 2 s each\n", kSlow);
  SiteProcess site;
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(site.port()));
    slow.back()->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (auto& connection : slow) connection->try_send("z");
      for (int i = 0; i < 20 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  sample_home_page(site, std::chrono::seconds(15), 100);
  done = true;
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

// Connections still open from the client's side: a peek that neither finds the end nor an
// answer waiting. Answers already sent are counted by status.
struct HeldCount {
  int open = 0;
  int answered = 0;
  int closed = 0;
};
HeldCount count_held(std::vector<std::unique_ptr<RawConnection>>& held) {
  HeldCount count;
  for (auto& connection : held) {
    if (!connection) {
      ++count.closed;
      continue;
    }
    switch (connection->peek()) {
      case RawConnection::Peek::kNothing:
        ++count.open;
        break;
      case RawConnection::Peek::kData:
        ++count.answered;
        break;
      case RawConnection::Peek::kClosed:
        ++count.closed;
        break;
    }
  }
  return count;
}

// Twenty new clients ask for GET / while `held` is held; `never_opened` of the held slots
// are empty because their connection failed, not because the site closed it.
void new_clients_beside(const SiteProcess& site, std::vector<std::unique_ptr<RawConnection>>& held,
                        int never_opened) {
  std::vector<double> times;
  int unanswered = 0;
  for (int i = 0; i < 20; ++i) {
    const double t = time_home_page(site);
    if (t < 0) {
      ++unanswered;
    } else {
      times.push_back(t);
    }
  }
  const HeldCount count = count_held(held);
  std::printf("  held connections still open: %d, closed by the site: %d\n", count.open,
              count.closed - never_opened);
  std::printf("  new GET /: %zu answered, %d not; slowest %.1f ms (target <= 100 ms)\n",
              times.size(), unanswered, percentile(times, 100));
}

// Each of 4,000 connections sends the request but its last byte and holds it.
void held_bodies(const char* number, const char* what, const std::string& request) {
  constexpr int kClients = 4000;
  std::printf("%s %d %s, each held one byte short\n", number, kClients, what);
  SiteProcess site;
  time_home_page(site);
  const long before = site_rss_kib(site.pid());
  std::vector<std::unique_ptr<RawConnection>> held(kClients);
  const std::string_view all_but_last(request.data(), request.size() - 1);
  in_parallel(kClients, [&](int i) {
    try {
      auto connection = std::make_unique<RawConnection>(site.port(), 2);
      connection->try_send(all_but_last);
      held[i] = std::move(connection);
    } catch (const std::exception&) {
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long during = site_rss_kib(site.pid());
  const HeldCount count = count_held(held);
  std::printf("  held by the site: %d, answered at once (busy or refused): %d, closed: %d\n",
              count.open, count.answered, count.closed);
  std::printf("  RSS before %.1f MB; with the bodies held %.1f MB (target <= 100 MB)\n",
              before / 1024.0, during / 1024.0);
  held.clear();
  std::printf("  GET / afterwards: %s\n", time_home_page(site) >= 0 ? "answered" : "failed");
}

void held_posts() {
  const std::string body =
      post_body(share_fields("bench", std::string(255, '\xb0'), std::string(65536 - 10, '\xb0')));
  const std::string what =
      "forum posts of " + std::to_string(body.size()) + " bytes (the largest legal)";
  held_bodies("4a.", what.c_str(), send_post_request(body));
  std::string form = "username=bench&password=";
  form.resize(8192, 'p');
  held_bodies("4b.", "sign-in forms of 8,192 bytes (the browser forms' limit)",
              form_post_request("127.0.0.1", "/logging.php", form));
}

void held_headers(std::size_t header_bytes) {
  constexpr int kClients = 4000;
  std::string block = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (int i = 0; block.size() + 420 < header_bytes; ++i)
    block += "X-Held-" + std::to_string(i) + ": " + std::string(400, 'h') + "\r\n";
  std::printf("5. %d header blocks of %zu bytes, held unfinished\n", kClients, block.size());
  SiteProcess site;
  try {
    std::printf("  the same block finished is answered %d\n",
                send_raw(site.port(), block + "\r\n").status);
  } catch (const std::exception& e) {
    std::printf("  the same block finished is not answered: %s\n", e.what());
  }
  time_home_page(site);
  const long before = site_rss_kib(site.pid());
  std::vector<std::unique_ptr<RawConnection>> held(kClients);
  in_parallel(kClients, [&](int i) {
    try {
      auto connection = std::make_unique<RawConnection>(site.port(), 2);
      connection->try_send(block);
      held[i] = std::move(connection);
    } catch (const std::exception&) {
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long during = site_rss_kib(site.pid());
  const HeldCount count = count_held(held);
  std::printf("  held by the site: %d, answered: %d, closed: %d\n", count.open, count.answered,
              count.closed);
  std::printf("  RSS before %.1f MB; with the blocks held %.1f MB (target <= 100 MB)\n",
              before / 1024.0, during / 1024.0);
}

void idle_keep_alive() {
  constexpr int kClients = 4096;
  std::printf("6. %d idle keep-alive connections held, then new clients ask for GET /\n", kClients);
  SiteProcess site;
  std::vector<std::unique_ptr<RawConnection>> held(kClients);
  std::atomic<int> failed{0};
  const Clock::time_point start = Clock::now();
  in_parallel(kClients, [&](int i) {
    try {
      auto connection = std::make_unique<RawConnection>(site.port(), 5);
      connection->send_all("GET / HTTP/1.1\r\nHost: " + site.host() + "\r\n\r\n");
      if (read_reply(*connection).status == 200) {
        held[i] = std::move(connection);
      } else {
        ++failed;
      }
    } catch (const std::exception&) {
      ++failed;
    }
  });
  std::printf(
      "  %d connections opened in %.0f ms, %d failed; the site holds %d sockets, RSS %.1f MB\n",
      kClients - failed.load(), ms_since(start), failed.load(), site_sockets(site.pid()),
      site_rss_kib(site.pid()) / 1024.0);
  new_clients_beside(site, held, failed.load());
}

void held_slow_requests() {
  constexpr int kClients = 4096;
  std::printf("7. %d connections sending their headers slowly, then new clients ask for GET /\n",
              kClients);
  SiteProcess site;
  std::vector<std::unique_ptr<RawConnection>> held(kClients);
  in_parallel(kClients, [&](int i) {
    try {
      auto connection = std::make_unique<RawConnection>(site.port(), 5);
      connection->send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
      held[i] = std::move(connection);
    } catch (const std::exception&) {
    }
  });
  // Until the site has taken in the last of them: its sockets stop changing for 200 ms.
  const Clock::time_point flood_end = Clock::now();
  for (int last = -1, now = site_sockets(site.pid()); now != last && ms_since(flood_end) < 3000;
       last = now, now = site_sockets(site.pid())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::printf("  the site took them in within %.0f ms\n", ms_since(flood_end));
  new_clients_beside(site, held, 0);
}

}  // namespace

// With no arguments every scenario runs; otherwise the numbered ones.
int main(int argc, char** argv) {
  const auto wanted = [&](int n) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::atoi(argv[i]) == n) return true;
    return false;
  };
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // The bench holds up to 4,096 sockets at once, the site as many and 64 more (it raises its
  // own soft limit to the hard one, and holds fewer connections when that is too low).
  getrlimit(RLIMIT_NOFILE, &files);
  std::printf("vantorel-site under load (%u cores, open-file limit %llu)\n",
              std::thread::hardware_concurrency(), static_cast<unsigned long long>(files.rlim_cur));
  if (wanted(1)) slow_clients();
  if (wanted(2)) header_flood();
  if (wanted(3)) signin_load();
  if (wanted(4)) held_posts();
  if (wanted(5)) held_headers(8 * 1024 - 256);
  if (wanted(6)) idle_keep_alive();
  if (wanted(7)) held_slow_requests();
  return 0;
}
