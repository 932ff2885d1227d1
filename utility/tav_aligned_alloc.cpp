// The allocation behind TavMemory, in a unit of its own so tests can replace it.
#include <cstdlib>

#include "platform/tav_memory.h"

void* TavAllocAligned(uint32_t size, uint32_t alignment) {
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* block = nullptr;
  if (::posix_memalign(&block, alignment, size == 0 ? alignment : size) != 0) return nullptr;
  return block;
}

void TavFreeAligned(void* block) { std::free(block); }
