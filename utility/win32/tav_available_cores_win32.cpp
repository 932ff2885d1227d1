// The cores this process may run on, on Windows: its affinity mask (a process started with
// "start /affinity" or confined by a job must not start more workers than it has cores).
#include <windows.h>

#include "platform/tav_worker_pool.h"

uint32_t TavAvailableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  uint32_t count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    for (; process != 0; process &= process - 1) ++count;
  }
  return count > 0 ? count : 1;
}
