// Replaces the non-throwing global new and TavMemory's allocation with counting versions
// that can be told to fail.
#include "tests/doubles/alloc_faults.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/tav_memory.h"

namespace {
std::atomic<int> g_newFailAt{0};
std::atomic<int> g_newCalls{0};
std::atomic<int> g_alignedFailAt{0};
std::atomic<int> g_alignedCalls{0};

bool NextNewFails() {
  const int call = ++g_newCalls;
  const int at = g_newFailAt.load();
  return at != 0 && call == at;
}
}  // namespace

namespace alloc_faults {
void FailNothrowNewAt(int nth) {
  g_newCalls = 0;
  g_newFailAt = nth;
}
void FailAlignedAllocAt(int nth) {
  g_alignedCalls = 0;
  g_alignedFailAt = nth;
}
int NothrowNewCalls() { return g_newCalls.load(); }
int AlignedAllocCalls() { return g_alignedCalls.load(); }
void Reset() {
  FailNothrowNewAt(0);
  FailAlignedAllocAt(0);
}
}  // namespace alloc_faults

// Forwarding to the throwing forms keeps every block paired with the matching delete (the
// sanitizers check that pairing).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (NextNewFails()) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (NextNewFails()) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

void* TavAllocAligned(uint32_t size, uint32_t alignment) {
  const int call = ++g_alignedCalls;
  const int at = g_alignedFailAt.load();
  if (at != 0 && call == at) return nullptr;
  // Aligned by hand, so that the double is the same on every system: the block from malloc
  // is kept just below the aligned address.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* raw = std::malloc(static_cast<std::size_t>(size) + alignment + sizeof(void*));
  if (raw == nullptr) return nullptr;
  char* const start = static_cast<char*>(raw) + sizeof(void*);
  char* const aligned =
      start + (alignment - reinterpret_cast<std::uintptr_t>(start) % alignment) % alignment;
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return aligned;
}

void TavFreeAligned(void* block) {
  if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}
