// The crawl of a list of seeds on engines the user already has: the GNU parallel recipe run end
// to end on this machine (the local login ":" as its only host) against the local search
// service, and the Kubernetes Indexed Job's manifest read as YAML.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/search_service.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace vantorel {
namespace {

using testing::SearchNode;
using testing::SearchService;
using testing::Subprocess;

const std::map<std::string, SearchNode> kGraph = {
    {"工具", {{"工具箱", "工具书"}, "约1,200个"}},
    {"工具箱", {{"工具箱 钢"}, ""}},
    {"工具书", {{}, ""}},
    {"工具箱 钢", {{}, ""}},
    {"软件", {{"软件下载"}, ""}},
    {"软件下载", {{}, ""}},
    {"手机", {{"手机壳", "手机 价格"}, ""}},
    {"手机壳", {{}, ""}},
    {"手机 价格", {{}, ""}},
};
const std::vector<std::pair<std::string, std::string>> kSeeds = {
    {"0001-工具", "工具"}, {"0003-软件", "软件"}, {"0004-手机", "手机"}};

const std::string kCli = VANTOREL_CLI;
const std::string kRecipe = std::string(VANTOREL_PACKAGING) + "/parallel/vantorel-crawl-seeds";

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The exit statuses of the job log's lines for `name`, in order.
std::vector<int> job_exits(const std::string& joblog, const std::string& name) {
  std::vector<int> exits;
  std::istringstream in(Subprocess::slurp(joblog));
  std::string line;
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    if (line.find(" '" + name + "' ") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 7 && std::getline(fields, field, '\t'); ++i) {
    }
    exits.push_back(std::stoi(field));
  }
  return exits;
}

// The recipe crawls each seed in a job of its own; the seed blocked in the first round is
// tried again in the next, from its journal; every table is the one a crawl of that seed
// alone gives, and the merged table is the merge of those in the list's order.
TEST(GnuParallelRecipe, CrawlsEachSeedAndTriesTheBlockedOneAgain) {
  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  const std::string seeds = (dir / "seeds.txt").string();
  std::ofstream(seeds) << "工具\n# not a seed\n软件\n手机\n软件\n";
  const std::string hosts = (dir / "hosts").string();
  std::ofstream(hosts) << ":\n";
  const std::string out = (dir / "out").string();
  const std::vector<std::string> options = {"--delay", "100", "--no-suffix", "--pause", "1"};

  SearchService service(kGraph);
  service.block("工具");
  std::vector<std::string> args = {kRecipe, seeds, out, hosts};
  args.insert(args.end(), options.begin(), options.end());
  Subprocess recipe(
      "sh", args,
      {{"VANTOREL_BAIDU_HOST", service.host()},
       {"VANTOREL_CLI", kCli},
       {"VANTOREL_RETRY_WAIT", "2"},
       {"VANTOREL_ROUNDS", "3"},
       {"VANTOREL_MERGED", (dir / "merged.csv").string()}},
      Subprocess::Streams{"/dev/null", (dir / "stdout").string(), (dir / "stderr").string()});
  const std::string joblog = out + "/joblog";
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(joblog) && !job_exits(joblog, "0001-工具").empty();
  })) << recipe.err();
  service.block("工具", false);
  ASSERT_EQ(recipe.wait(std::chrono::seconds(120)), 0) << recipe.err();

  EXPECT_EQ(job_exits(joblog, "0001-工具"), (std::vector<int>{4, 0}));
  EXPECT_EQ(job_exits(joblog, "0003-软件"), (std::vector<int>{0}));
  EXPECT_EQ(job_exits(joblog, "0004-手机"), (std::vector<int>{0}));
  std::vector<std::string> merge = {"merge"};
  for (const auto& [name, seed] : kSeeds) {
    SearchService alone(kGraph);
    const std::string expected = (dir / (name + "-alone.csv")).string();
    std::vector<std::string> crawl = {"crawl", "--seed", seed, "--out", expected};
    crawl.insert(crawl.end(), options.begin(), options.end());
    Subprocess cli(kCli, crawl, {{"VANTOREL_BAIDU_HOST", alone.host()}},
                   Subprocess::Streams{"/dev/null", (dir / "alone.out").string(),
                                       (dir / "alone.err").string()});
    ASSERT_EQ(cli.wait(), 0) << cli.err();
    EXPECT_EQ(Subprocess::slurp(out + "/" + name + ".csv"), Subprocess::slurp(expected)) << name;
    merge.push_back(expected);
  }
  const std::string expected_merge = (dir / "expected-merge.csv").string();
  merge.insert(merge.end(), {"--out", expected_merge});
  Subprocess merged(
      kCli, merge, {},
      Subprocess::Streams{"/dev/null", (dir / "merge.out").string(), (dir / "merge.err").string()});
  ASSERT_EQ(merged.wait(), 0) << merged.err();
  const std::string table = Subprocess::slurp((dir / "merged.csv").string());
  EXPECT_NE(table.find(utf8_to_gbk("软件下载")), std::string::npos) << recipe.err();
  EXPECT_EQ(table, Subprocess::slurp(expected_merge));
}

// The manifest is YAML of an Indexed Job whose pod failure policy tells the crawl's exit
// statuses apart.
TEST(KubernetesJob, TheManifestIsAnIndexedJobWithAPolicyForEachExitStatus) {
  const std::string manifest = std::string(VANTOREL_PACKAGING) + "/k8s/vantorel-seeds-job.yaml";
  const std::string check =
      "import sys, yaml\n"
      "docs = [d for d in yaml.safe_load_all(open(sys.argv[1])) if d]\n"
      "job = next(d for d in docs if d['kind'] == 'Job')['spec']\n"
      "claims = [d['metadata']['name'] for d in docs if d['kind'] == 'PersistentVolumeClaim']\n"
      "pod = job['template']['spec']\n"
      "rules = {tuple(r['onExitCodes']['values']): r['action']\n"
      "         for r in job['podFailurePolicy']['rules'] if 'onExitCodes' in r}\n"
      "mount = next(m for m in pod['containers'][0]['volumeMounts'] if m['name'] == 'journals')\n"
      "volume = next(v for v in pod['volumes'] if v['name'] == 'journals')\n"
      "print(job['completionMode'], pod['restartPolicy'], rules[(4,)], rules[(3,)], rules[(1,)],\n"
      "      mount['subPathExpr'], volume['persistentVolumeClaim']['claimName'] in claims,\n"
      "      job['parallelism'] >= 1, job['completions'] >= 1)\n";
  testing::TempDir temp;
  const std::string script = temp / "check.py";
  std::ofstream(script) << check;
  Subprocess python("/usr/bin/python3", {script, manifest}, {},
                    Subprocess::Streams{"/dev/null", temp / "out", temp / "err"});
  ASSERT_EQ(python.wait(), 0) << python.err();
  EXPECT_EQ(python.out(), "Indexed Never Count Ignore FailIndex $(INDEX) True True True\n");
}

}  // namespace
}  // namespace vantorel
