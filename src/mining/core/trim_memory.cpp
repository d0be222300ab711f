#include "mining/core/trim_memory.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vantorel {

// Trimming walks the whole heap (0.1 to 0.6 ms with a million rows), several times the cost of
// the page before it, so it runs only when the allocator holds enough free memory to be worth
// giving back. Even asking how much is free walks every free chunk of every arena (about 0.4 ms
// in a window holding a million rows, most of what a page costs it), so the heap is looked at
// once in ten seconds at most: memory freed by pages goes back within ten seconds of being
// freed, whatever the walk's delay.
void trimmemory() {
  constexpr std::size_t kWorthTrimming = 64u << 20;
  constexpr std::int64_t kLookEveryNs = 10'000'000'000;
  static std::atomic<std::int64_t> next_look{0};
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::int64_t due = next_look.load(std::memory_order_relaxed);
  if (now < due || !next_look.compare_exchange_strong(due, now + kLookEveryNs)) return;
  if (mallinfo2().fordblks > kWorthTrimming) malloc_trim(0);
}

}  // namespace vantorel
