// The registry of live temporary files. Slots, not a container: a signal handler may only
// read memory that is never freed.
#include "temporary_files.h"

#include <atomic>
#include <cstring>

#include "interrupts.h"

namespace tavdv {

namespace {

constexpr int kSlots = 256;
constexpr size_t kPathBytes = 4096;
struct TemporarySlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a live temporary file
  char path[kPathBytes];
};
TemporarySlot gTemporaries[kSlots];

}  // namespace

int RegisterTemporary(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  InstallInterruptCleanup();
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (gTemporaries[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
      gTemporaries[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void UnregisterTemporary(int* slot) {
  if (*slot >= 0) gTemporaries[*slot].state.store(0);
  *slot = -1;
}

void RemoveRegisteredTemporaries() {
  for (TemporarySlot& slot : gTemporaries) {
    if (slot.state.load() == 2) RemoveFileAtInterrupt(slot.path);
  }
}

}  // namespace tavdv
