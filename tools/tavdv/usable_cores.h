// The cores this process may run on: how many threads or processes the tool starts.
#ifndef TAVDV_TOOLS_TAVDV_USABLE_CORES_H_
#define TAVDV_TOOLS_TAVDV_USABLE_CORES_H_

#include <cstdint>

namespace tavdv {

// The process's affinity (a process confined with taskset or a cgroup's cpuset has fewer
// than the machine), at least 1.
uint32_t UsableCores();

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_USABLE_CORES_H_
