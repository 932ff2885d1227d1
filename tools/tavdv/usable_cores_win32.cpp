// The cores this process may run on, on Windows (see usable_cores.h): its affinity mask, so a
// process started with "start /affinity" or confined by a job starts no more work than it has
// cores.
#include <windows.h>

#include "usable_cores.h"

namespace tavdv {

uint32_t UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  uint32_t count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    for (; process != 0; process &= process - 1) ++count;
  }
  return count > 0 ? count : 1;
}

}  // namespace tavdv
