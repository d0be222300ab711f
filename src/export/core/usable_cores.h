// The cores this process may run on: a CPU affinity mask (taskset, a container's CPU set) may
// leave it fewer than the machine has. The export's threads are counted by it.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vantorel {

inline unsigned usable_cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace vantorel
