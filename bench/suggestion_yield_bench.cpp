// New keywords per request: a crawl of the local search service's keyword graph, stopped at a
// fixed number of requests (pages and suggestion requests together, as the service counts
// them), once without the search box's suggestions and once with them. Each tick's answers
// are all in before the next tick, so both runs are the same every time. Prints figures;
// asserts nothing.
//
// The graph stands in for the two sources as they behave: a results page lists 8 related
// searches of two or three words after the seed, drawn from the whole topic, so that they
// come to repeat one another; the search box completes the keyword typed with 10 one-word
// extensions of it (up to three words; then, like the page, keywords of the topic).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mining/run/crawl_run.h"
#include "mining/run/posted_tasks.h"
#include "support/search_service.h"
#include "text/gbk_codec.h"

using vantorel::CrawlRun;
using vantorel::testing::SearchNode;
using vantorel::testing::SearchService;

namespace {

// Thirty words of the topic, one character each (UTF-8).
const std::vector<std::string> kWords = {
    "箱", "书", "车", "包", "架", "刀", "钳", "套", "盒", "柜", "锤", "锯", "尺", "钻", "梯",
    "灯", "线", "网", "表", "图", "机", "台", "夹", "刷", "铲", "镐", "锄", "斧", "锉", "凿"};

std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// A keyword of two or three words after the seed.
std::string topic_keyword(std::uint32_t h) {
  const std::size_t n = kWords.size();
  std::string keyword = "工具" + kWords[h % n] + kWords[(h / n) % n];
  if ((h >> 20) % 4 != 0) keyword += kWords[(h / (n * n)) % n];
  return keyword;
}

void add_node(std::map<std::string, SearchNode>& graph, const std::string& keyword, int depth,
              std::uint32_t id) {
  SearchNode node;
  for (std::uint32_t i = 0; i < 8; ++i) node.related.push_back(topic_keyword(mix(id, i)));
  for (std::uint32_t i = 0; i < 10; ++i) {
    node.suggestions.push_back(depth < 3 ? keyword + kWords[mix(id, 100 + i) % kWords.size()]
                                         : topic_keyword(mix(id, 200 + i)));
  }
  graph[keyword] = std::move(node);
}

// Every keyword of up to three words after the seed.
std::map<std::string, SearchNode> topic_graph() {
  std::map<std::string, SearchNode> graph;
  std::vector<std::string> level = {"工具"};
  std::uint32_t id = 1;
  for (int depth = 0; depth <= 3; ++depth) {
    std::vector<std::string> next;
    for (const std::string& keyword : level) {
      add_node(graph, keyword, depth, id++);
      if (depth < 3) {
        for (const std::string& w : kWords) next.push_back(keyword + w);
      }
    }
    level = std::move(next);
  }
  return graph;
}

struct Yield {
  std::size_t pages = 0;
  std::size_t suggestions = 0;
  std::int32_t rows = 0;
};

Yield crawl(const std::map<std::string, SearchNode>& graph, bool suggest, std::size_t requests) {
  SearchService service(graph);
  vantorel::PostedTasks tasks;
  const std::string seed = vantorel::gbk("工具");
  CrawlRun run(service.host(), tasks.poster(), [&] { return CrawlRun::Inputs{true, seed}; });
  vantorel::Crawl& job = run.crawl();
  auto asked = [&] { return service.queries().size() + service.suggestion_queries().size(); };
  job.start(seed, 100, false, true, suggest);
  while (job.walk_timer_on && asked() < requests) {
    do {
      tasks.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    } while (run.in_flight() > 0);
    tasks.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
    job.walk_tick(seed, false);
  }
  job.stop();
  while (run.in_flight() > 0)
    tasks.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
  tasks.run_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
  return {service.queries().size(), service.suggestion_queries().size(), job.table().row_count()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t requests = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const std::map<std::string, SearchNode> graph = topic_graph();
  std::printf("graph: %zu keywords; crawl stopped at %zu requests, expansion off, filter on\n",
              graph.size(), requests);
  for (const bool suggest : {false, true}) {
    const Yield y = crawl(graph, suggest, requests);
    const std::size_t made = y.pages + y.suggestions;
    std::printf(
        "%-18s requests %zu (pages %zu, suggestions %zu)  new keywords %d  "
        "new keywords per request %.3f\n",
        suggest ? "with suggestions:" : "pages only:", made, y.pages, y.suggestions, y.rows,
        made ? static_cast<double>(y.rows) / static_cast<double>(made) : 0.0);
  }
  return 0;
}
