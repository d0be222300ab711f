// CPU that `vantorel-cli crawl --delay 100` spends per page, against a local search service
// whose keyword graph never runs out within the run, beside a plain libcurl client (one
// process, one handle, one buffer for every body with room reserved, every encoding
// curl decodes accepted as the crawl accepts them) fetching the same addresses from the same
// service; with small pages (the markup alone, about 0.35 KB)
// and with real-size ones (a real results page of 1.3 MB, UTF-8, around the markup). Each
// program's max resident is its own: the programs are started by a process forked at the
// bench's start, while it is small, as a child's high-water mark counts the process it was
// forked from. Prints figures; asserts nothing.
//
//   vantorel_bench_cli_crawl [SECONDS [ROUNDS]]
//
// Each round runs the crawl for SECONDS (default 20); ROUNDS (default 3) rounds, and the medians.
//
// VANTOREL_BENCH_CLI, when set, names a program run in the CLI's place with the same arguments
// (a wrapper that runs the CLI under a profiler, say).
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mining/core/search_service.h"
#include "support/search_service.h"
#include "text/gbk_codec.h"

using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;

namespace {

constexpr double kTargetRatio = 1.3;

struct Body {
  CURL* easy;
  std::string bytes;
};

// Appends what came, room for the whole body reserved at its first bytes when its length is
// declared, as a careful client does; one buffer serves every page.
std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  if (body->bytes.empty() && body->bytes.capacity() == 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(body->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length > 0) {
      body->bytes.reserve(static_cast<std::size_t>(length));
    }
  }
  body->bytes.append(data, size * count);
  return size * count;
}

// Run as `--curl FILE [GAP_US]`: GETs each address of FILE (one a line) in turn with one easy
// handle, as a small libcurl program would, with the crawl's headers, waiting GAP_US
// microseconds before each after the first (none by default). Exits 0 when every page came.
int fetch_with_curl(const char* file, long gap_us) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(easy, CURLOPT_USERAGENT,
                   "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.0; Trident/4.0)");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep);
  // Every encoding curl decodes, as the crawl asks: the service then sends both the same bytes.
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  std::ifstream in(file);
  int failed = 0;
  bool first = true;
  Body body{easy, {}};
  for (std::string url; std::getline(in, url);) {
    if (!first && gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
    first = false;
    body.bytes.clear();  // its room stays for the next page
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    failed += curl_easy_perform(easy) != CURLE_OK || body.bytes.empty();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return failed == 0 ? 0 : 1;
}

struct Cost {
  int status = -1;
  double cpu_ms = 0;
  double user_ms = 0;
  double system_ms = 0;
  long max_kib = 0;
};

Cost cost_of(int status, const rusage& usage) {
  Cost c;
  c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  c.user_ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
  c.system_ms = usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  c.cpu_ms = c.user_ms + c.system_ms;
  c.max_kib = usage.ru_maxrss;
  return c;
}

// Starts programs and reports what each cost, from a process of its own forked when the bench
// began (a child's max resident is at least that of the process it was forked from). A
// request is a list of strings: the program, its arguments, "--", NAME=VALUE variables to add,
// "--", then the folder for its stdout and stderr.
class Spawner {
 public:
  Spawner() {
    int request[2], reply[2];
    if (pipe(request) != 0 || pipe(reply) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      close(request[1]);
      close(reply[0]);
      serve(request[0], reply[1]);
      _exit(0);
    }
    close(request[0]);
    close(reply[1]);
    to_ = request[1];
    from_ = reply[0];
  }
  ~Spawner() {
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }

  Cost run(const std::string& program, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, const std::string& dir) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    words.emplace_back("--");
    for (const auto& [name, value] : env) words.push_back(name + "=" + value);
    words.emplace_back("--");
    words.push_back(dir);
    std::string message;
    for (const std::string& w : words) {
      const auto n = static_cast<std::uint32_t>(w.size());
      message.append(reinterpret_cast<const char*>(&n), 4).append(w);
    }
    const auto total = static_cast<std::uint32_t>(message.size());
    if (!write_all(to_, &total, 4) || !write_all(to_, message.data(), message.size())) return {};
    Cost cost;
    return read_all(from_, &cost, sizeof cost) ? cost : Cost{};
  }

 private:
  static bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      const ssize_t w = write(fd, p, n);
      if (w <= 0) return false;
      p += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  static bool read_all(int fd, void* data, std::size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
      const ssize_t r = read(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }

  static void serve(int in, int out) {
    std::uint32_t total = 0;
    while (read_all(in, &total, 4)) {
      std::string message(total, '\0');
      if (!read_all(in, message.data(), total)) return;
      std::vector<std::string> words;
      for (std::size_t at = 0; at + 4 <= message.size();) {
        std::uint32_t n = 0;
        std::memcpy(&n, message.data() + at, 4);
        words.push_back(message.substr(at + 4, n));
        at += 4 + n;
      }
      const auto first_dash = std::find(words.begin(), words.end(), "--");
      const auto second_dash = std::find(first_dash + 1, words.end(), "--");
      const std::string dir = words.back();
      std::vector<std::string> argv_strings(words.begin(), first_dash);
      std::vector<std::string> env_strings;
      for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
      env_strings.insert(env_strings.end(), first_dash + 1, second_dash);
      const pid_t child = fork();
      if (child == 0) {
        const int o = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> argv, envp;
        for (auto& a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& v : env_strings) envp.push_back(v.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      const Cost cost = cost_of(status, usage);
      if (!write_all(out, &cost, sizeof cost)) return;
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

Spawner* spawner = nullptr;

void print(const char* who, const Cost& c, std::size_t pages) {
  std::printf(
      "%-6s exit %d  pages %zu  cpu %.1f ms (user %.1f, system %.1f)  per page %.3f ms  "
      "max resident %ld KiB\n",
      who, c.status, pages, c.cpu_ms, c.user_ms, c.system_ms,
      pages ? c.cpu_ms / static_cast<double>(pages) : 0.0, c.max_kib);
}

// One round: the crawl for `seconds`, then curl on the addresses it asked for, back to back
// and at its pace (its pages spread evenly over its run). Per-page CPU in ms.
struct Round {
  double crawl = 0;
  double curl = 0;
  double paced = 0;
  long crawl_max_kib = 0;
};

Round run_round(const std::map<std::string, SearchNode>& graph, const std::string& filler,
                int seconds, const std::filesystem::path& dir) {
  SearchService service(graph);
  if (!filler.empty()) service.use_real_size_pages(filler);
  const char* program = std::getenv("VANTOREL_BENCH_CLI");
  const Cost crawl = spawner->run(
      program && *program ? program : VANTOREL_CLI,
      {"crawl", "--seed", "工具", "--delay", "100", "--out", (dir / "out.csv").string(),
       "--max-time", std::to_string(seconds)},
      {{"VANTOREL_BAIDU_HOST", service.host()}, {"XDG_STATE_HOME", dir.string()}}, dir.string());
  const std::vector<std::string> queries = service.queries();
  const std::string list = (dir / "addresses").string();
  {
    std::ofstream out(list);
    for (const std::string& q : queries)
      out << vantorel::search_address(service.host(), vantorel::utf8_to_gbk(q)) << '\n';
  }
  const long gap_us = queries.empty() ? 0 : static_cast<long>(seconds * 1e6 / queries.size());
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  auto run_curl = [&](long gap) {
    return spawner->run(self, {"--curl", list, std::to_string(gap)}, {}, dir.string());
  };
  const Cost curl = run_curl(0);
  const Cost paced = run_curl(gap_us);
  std::printf("%zu addresses, curl paced one every %.1f ms\n", queries.size(), gap_us / 1e3);
  print("crawl", crawl, queries.size());
  print("curl", curl, queries.size());
  print("paced", paced, queries.size());
  std::fflush(stdout);
  const double pages = std::max<double>(1, static_cast<double>(queries.size()));
  return {crawl.cpu_ms / pages, curl.cpu_ms / pages, paced.cpu_ms / pages, crawl.max_kib};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--curl")
    return fetch_with_curl(argv[2], argc > 3 ? std::atol(argv[3]) : 0);
  Spawner programs;  // first, while the bench is small
  spawner = &programs;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // 工具N lists 工具(10N+1) to 工具(10N+10) with the count N + 1.
  std::map<std::string, SearchNode> graph;
  for (int n = 0; n < 20000; ++n) {
    SearchNode node;
    for (int k = 1; k <= 10; ++k) node.related.push_back("工具" + std::to_string(10 * n + k));
    node.count = std::to_string(n + 1);
    graph["工具" + std::to_string(n)] = node;
  }
  graph["工具"] = graph["工具0"];
  const std::string real_page =
      read_file(std::filesystem::path(VANTOREL_SERP_DIR) / "baidu-2024-05.html");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantorel-cli-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const Cost floor = spawner->run("/bin/true", {}, {}, dir.string());
  std::printf("max resident of /bin/true started the same way: %ld KiB\n", floor.max_kib);
  struct Size {
    const char* name;
    const std::string* filler;
  };
  const std::string none;
  for (const Size& size :
       {Size{"small pages", &none}, Size{"real-size pages (1.3 MB, UTF-8)", &real_page}}) {
    if (size.filler != &none && real_page.empty()) {
      std::printf("\n%s: %s/baidu-2024-05.html is missing; skipped\n", size.name,
                  VANTOREL_SERP_DIR);
      continue;
    }
    std::printf(
        "\n%s: vantorel-cli crawl --delay 100 --max-time %d, then libcurl on the same "
        "addresses; %d rounds\n",
        size.name, seconds, rounds);
    std::vector<double> crawl, curl, paced, kib;
    for (int r = 0; r < rounds; ++r) {
      const Round round = run_round(graph, *size.filler, seconds, dir);
      crawl.push_back(round.crawl);
      curl.push_back(round.curl);
      paced.push_back(round.paced);
      kib.push_back(static_cast<double>(round.crawl_max_kib));
    }
    const double c = median(crawl), b = median(curl), p = median(paced);
    std::printf(
        "%s: median cpu per page: crawl %.3f ms, curl back to back %.3f ms, curl at the "
        "crawl's pace %.3f ms; crawl's max resident %.0f KiB\n",
        size.name, c, b, p, median(kib));
    std::printf("%s: crawl / curl: %.2f back to back, %.2f at the crawl's pace (target <= %.1f)\n",
                size.name, b > 0 ? c / b : 0, p > 0 ? c / p : 0, kTargetRatio);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
