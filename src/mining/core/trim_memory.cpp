#include "mining/core/trim_memory.h"

#include <malloc.h>

#include <cstddef>

namespace vantorel {

// Trimming walks the whole heap (0.1 to 0.6 ms with a million rows), several times the cost of
// the page before it, so it runs only when the allocator holds enough free memory to be worth
// giving back; otherwise the check costs well under a microsecond.
void trimmemory() {
  constexpr std::size_t kWorthTrimming = 64u << 20;
  if (mallinfo2().fordblks > kWorthTrimming) malloc_trim(0);
}

}  // namespace vantorel
