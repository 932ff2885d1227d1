// The cores this process may run on (POSIX; Windows in utility/win32/). Its own unit, so that
// tests can pretend another count.
#include "platform/tav_worker_pool.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

uint32_t TavAvailableCores() {
#if defined(__linux__)
  // The affinity mask, not the machine's count: a process confined with taskset or a cgroup's
  // cpuset must not start more workers than it has cores.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}
