// Cost of the seen-keyword set at the size of a long mining run: a million distinct GBK keywords
// inserted, then a million look-ups in random order, half of them for keywords never added;
// and what the set costs in memory, by its own account and by the process's resident size.
// Beside it, std::unordered_set and absl::flat_hash_set of the same folded keys (as the set
// folds each keyword before it looks, so do they), inserted and looked up the same way.
#include <time.h>
#include <unistd.h>

#include <absl/container/flat_hash_set.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mining/core/seen_set.h"
#include "text/gbk_codec.h"

namespace {

using vantorel::SeenSet;

constexpr std::size_t kKeywords = 1'000'000;
constexpr std::size_t kKeyBytes = 12;
using Key = std::array<char, kKeyBytes>;

std::string_view view(const Key& k) { return {k.data(), k.size()}; }

struct Keywords {
  std::vector<Key> added;   // the keywords put into the set
  std::vector<Key> unseen;  // as many keywords of the same shape never put in
  // Half from each, in random order, stored one after the other as a page's keywords would
  // arrive, so that reading the key itself costs no cache miss of its own.
  std::vector<Key> lookups;
  std::size_t lookup_hits = 0;  // how many of the look-ups are for added keywords
};

// Keywords as a miner finds them under a seed such as "工具": the seed's GBK bytes, then four
// two-byte units, each a common GBK hanzi or a pair of ASCII digits. Fixed seed, so every run
// works on the same keywords.
const Keywords& keywords() {
  static const Keywords kw = [] {
    const std::string prefix = vantorel::gbk("工具");
    std::mt19937_64 rng(0x5EED'2024);
    std::vector<Key> all;
    all.reserve(2 * kKeywords + kKeywords / 8);
    while (all.size() < 2 * kKeywords) {
      while (all.size() < all.capacity()) {
        Key k{};
        std::copy(prefix.begin(), prefix.end(), k.begin());
        for (std::size_t i = prefix.size(); i + 1 < kKeyBytes; i += 2) {
          const std::uint64_t r = rng();
          if (r % 4 == 0) {  // two digits
            k[i] = static_cast<char>('0' + (r >> 8) % 10);
            k[i + 1] = static_cast<char>('0' + (r >> 16) % 10);
          } else {  // a level-one hanzi: lead B0-D6, trail A1-FE
            k[i] = static_cast<char>(0xB0 + (r >> 8) % 39);
            k[i + 1] = static_cast<char>(0xA1 + (r >> 16) % 94);
          }
        }
        all.push_back(k);
      }
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    all.resize(2 * kKeywords);
    std::shuffle(all.begin(), all.end(), rng);

    Keywords kw;
    kw.added.assign(all.begin(), all.begin() + kKeywords);
    kw.unseen.assign(all.begin() + kKeywords, all.end());
    kw.lookups.reserve(kKeywords);
    for (std::size_t i = 0; i < kKeywords / 2; ++i) {
      kw.lookups.push_back(kw.added[i]);
      kw.lookups.push_back(kw.unseen[i]);
    }
    kw.lookup_hits = kKeywords / 2;
    std::shuffle(kw.lookups.begin(), kw.lookups.end(), rng);
    return kw;
  }();
  return kw;
}

std::unique_ptr<SeenSet> build_set() {
  auto set = std::make_unique<SeenSet>();
  for (const Key& k : keywords().added) set->insert(view(k));
  return set;
}

// Resident size of this process, from /proc/self/statm (second field, in pages).
std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return statm ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// Runs once, first, in a fresh process, so that the resident growth is the set's and not
// memory the allocator kept from an earlier benchmark.
void BM_SeenSetMemory(benchmark::State& state) {
  const Keywords& kw = keywords();
  std::int64_t growth = 0;
  std::size_t own_bytes = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    const std::int64_t before = resident_bytes();
    std::unique_ptr<SeenSet> set = build_set();
    const std::int64_t after = resident_bytes();
    benchmark::DoNotOptimize(set.get());
    if (before < 0 || after < 0) {
      state.SkipWithError("/proc/self/statm cannot be read");
      return;
    }
    growth = after - before;
    own_bytes = set->memory_bytes();
    size = set->size();
  }
  if (size != kw.added.size()) {
    state.SkipWithError("the set does not hold every distinct keyword");
    return;
  }
  state.counters["keywords"] = static_cast<double>(size);
  state.counters["memory_bytes"] = static_cast<double>(own_bytes);
  state.counters["bytes_per_keyword"] =
      benchmark::Counter(static_cast<double>(own_bytes) / static_cast<double>(size));
  state.counters["rss_growth_bytes"] = static_cast<double>(growth);
  state.counters["rss_bytes_per_keyword"] =
      benchmark::Counter(static_cast<double>(growth) / static_cast<double>(size));
}

void BM_SeenSetInsert(benchmark::State& state) {
  const Keywords& kw = keywords();
  std::size_t own_bytes = 0;
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<SeenSet>();
    state.ResumeTiming();
    for (const Key& k : kw.added) {
      bool added = set->insert(view(k));
      benchmark::DoNotOptimize(added);
    }
    state.PauseTiming();
    own_bytes = set->memory_bytes();
    size = set->size();
    set.reset();
    state.ResumeTiming();
  }
  if (size != kw.added.size()) {
    state.SkipWithError("the set does not hold every distinct keyword");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kw.added.size()));
  state.counters["per_insert"] = benchmark::Counter(
      static_cast<double>(kw.added.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_keyword"] =
      benchmark::Counter(static_cast<double>(own_bytes) / static_cast<double>(size));
}

void BM_SeenSetLookup(benchmark::State& state) {
  const Keywords& kw = keywords();
  static const std::unique_ptr<SeenSet> set = build_set();
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Key& k : kw.lookups) hits += set->contains(view(k));
    benchmark::DoNotOptimize(hits);
  }
  if (hits != kw.lookup_hits) {
    state.SkipWithError("look-ups did not find exactly the keywords added");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kw.lookups.size()));
  state.counters["per_lookup"] = benchmark::Counter(
      static_cast<double>(kw.lookups.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["hit_share"] =
      benchmark::Counter(static_cast<double>(hits) / static_cast<double>(kw.lookups.size()));
  state.counters["bytes_per_keyword"] = benchmark::Counter(
      static_cast<double>(set->memory_bytes()) / static_cast<double>(set->size()));
}

double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The longest single insert while the set grows to 4,194,304 keywords: a pause here stops the
// window. Each insert is timed on its own; the keywords are the n-th of a fixed sequence (the
// seed, then four hanzi spelling n), made before the timer starts. On a shared machine the wall
// time of one insert also holds whatever ran in between, so the thread's own CPU time (page
// faults included) is reported beside it.
void BM_SeenSetLongestInsert(benchmark::State& state) {
  constexpr std::size_t kKeys = 4'194'304;
  const std::string prefix = vantorel::gbk("工具");
  std::vector<Key> keys(kKeys);
  for (std::size_t n = 0; n < kKeys; ++n) {
    Key& k = keys[n];
    std::copy(prefix.begin(), prefix.end(), k.begin());
    std::size_t rest = n;
    for (std::size_t i = prefix.size(); i + 1 < kKeyBytes; i += 2, rest /= 39 * 94) {
      k[i] = static_cast<char>(0xB0 + rest % (39 * 94) / 94);
      k[i + 1] = static_cast<char>(0xA1 + rest % 94);
    }
  }
  double longest_us = 0;
  double longest_cpu_us = 0;
  std::size_t longest_cpu_at = 0;
  double total_s = 0;
  for (auto _ : state) {
    SeenSet set;
    for (std::size_t n = 0; n < kKeys; ++n) {
      const double c0 = thread_cpu_us();
      const auto t0 = std::chrono::steady_clock::now();
      const bool added = set.insert(view(keys[n]));
      const auto t1 = std::chrono::steady_clock::now();
      const double c1 = thread_cpu_us();
      benchmark::DoNotOptimize(added);
      const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
      total_s += us / 1e6;
      longest_us = std::max(longest_us, us);
      if (c1 - c0 > longest_cpu_us) {
        longest_cpu_us = c1 - c0;
        longest_cpu_at = n + 1;
      }
    }
    if (set.size() != kKeys) {
      state.SkipWithError("the set does not hold every distinct keyword");
      return;
    }
  }
  state.counters["longest_insert_us"] = longest_us;
  state.counters["longest_insert_cpu_us"] = longest_cpu_us;
  state.counters["longest_cpu_at_size"] = static_cast<double>(longest_cpu_at);
  state.counters["mean_insert_ns"] =
      total_s * 1e9 / static_cast<double>(kKeys * state.iterations());
}

// The same keys folded as the set folds them, held by a general-purpose set of strings: each
// key is folded, then inserted or looked up.
template <typename Set>
void BM_BaselineInsert(benchmark::State& state) {
  const Keywords& kw = keywords();
  std::size_t size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto set = std::make_unique<Set>();
    state.ResumeTiming();
    for (const Key& k : kw.added) {
      bool added = set->insert(vantorel::fold_keyword(view(k))).second;
      benchmark::DoNotOptimize(added);
    }
    state.PauseTiming();
    size = set->size();
    set.reset();
    state.ResumeTiming();
  }
  if (size != kw.added.size()) {
    state.SkipWithError("the set does not hold every distinct keyword");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kw.added.size()));
  state.counters["per_insert"] = benchmark::Counter(
      static_cast<double>(kw.added.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Set>
void BM_BaselineLookup(benchmark::State& state) {
  const Keywords& kw = keywords();
  static const std::unique_ptr<Set> set = [&] {
    auto s = std::make_unique<Set>();
    for (const Key& k : kw.added) s->insert(vantorel::fold_keyword(view(k)));
    return s;
  }();
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Key& k : kw.lookups) hits += set->contains(vantorel::fold_keyword(view(k)));
    benchmark::DoNotOptimize(hits);
  }
  if (hits != kw.lookup_hits) {
    state.SkipWithError("look-ups did not find exactly the keywords added");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kw.lookups.size()));
  state.counters["per_lookup"] = benchmark::Counter(
      static_cast<double>(kw.lookups.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The resident growth of a baseline set holding the million folded keys.
template <typename Set>
void BM_BaselineMemory(benchmark::State& state) {
  const Keywords& kw = keywords();
  std::int64_t growth = 0;
  for (auto _ : state) {
    const std::int64_t before = resident_bytes();
    auto set = std::make_unique<Set>();
    for (const Key& k : kw.added) set->insert(vantorel::fold_keyword(view(k)));
    const std::int64_t after = resident_bytes();
    benchmark::DoNotOptimize(set.get());
    growth = after - before;
  }
  state.counters["rss_growth_bytes"] = static_cast<double>(growth);
  state.counters["rss_bytes_per_keyword"] =
      benchmark::Counter(static_cast<double>(growth) / static_cast<double>(kw.added.size()));
}

using StdSet = std::unordered_set<std::string>;
using AbslSet = absl::flat_hash_set<std::string>;

// Registration order is run order: the memory figure must come from the first set built.
BENCHMARK(BM_SeenSetMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeenSetInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeenSetLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeenSetLongestInsert)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineInsert<StdSet>)->Name("BM_UnorderedSetInsert")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLookup<StdSet>)->Name("BM_UnorderedSetLookup")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineInsert<AbslSet>)->Name("BM_FlatHashSetInsert")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineLookup<AbslSet>)->Name("BM_FlatHashSetLookup")->Unit(benchmark::kMillisecond);
// After the others: what the allocator kept from them may lower these growths, never raise.
BENCHMARK(BM_BaselineMemory<StdSet>)
    ->Name("BM_UnorderedSetMemory")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineMemory<AbslSet>)
    ->Name("BM_FlatHashSetMemory")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
