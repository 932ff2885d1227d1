// The cores this process may run on, on Linux and other POSIX systems (see usable_cores.h).
#include "usable_cores.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tavdv {

uint32_t UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<uint32_t>(CPU_COUNT(&set));
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace tavdv
