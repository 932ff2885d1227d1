// Linked into every fuzz target: the process keeps to one core. Instrumented code runs slowly
// on several cores at once, since every thread bumps the same coverage counters and comparison
// tables and their cache lines move between cores at each step: the decoder target ran one
// input a second with the engine's threads spread over the machine, forty on one core. The
// system is told of two cores all the same, so that read-ahead, the engine's helper threads
// and the scene scan still run beside the host's thread, taking turns on that core.
#include <sched.h>

#include <cstdint>

#include "platform/tav_worker_pool.h"

// In place of the utility's count (linked as an object, it wins over the library's).
uint32_t TavAvailableCores() { return 2; }

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  const int core = ::sched_getcpu();
  if (core >= 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    ::sched_setaffinity(0, sizeof set, &set);
  }
  return 0;
}
