// TavMemory: an aligned buffer that keeps its storage and contents between uses.
#include "platform/tav_memory.h"

#include <cstring>

TavMemory::~TavMemory() { ReleaseBuffer(); }

bool TavMemory::Initialize(uint8_t** buffer, uint32_t size, uint32_t alignment) {
  if (alignment == 0) alignment = 16;
  // A buffer that already holds the size, at an alignment at least as strict, is kept as it is:
  // callers rely on its contents surviving (the audio frame cache).
  if (buffer_ != nullptr && capacity_ >= size && alignment_ % alignment == 0) {
    if (buffer != nullptr) *buffer = buffer_;
    return true;
  }
  ReleaseBuffer();
  auto* block = static_cast<uint8_t*>(TavAllocAligned(size, alignment));
  if (block == nullptr) {
    if (buffer != nullptr) *buffer = nullptr;
    return false;
  }
  buffer_ = block;
  capacity_ = size;
  alignment_ = alignment;
  if (buffer != nullptr) *buffer = buffer_;
  return true;
}

void TavMemory::Clear() {
  if (buffer_ != nullptr && capacity_ != 0) std::memset(buffer_, 0, capacity_);
}

void TavMemory::ReleaseBuffer() {
  if (buffer_ != nullptr) TavFreeAligned(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  alignment_ = 0;
}

bool TavMemory::Copy(void* dest, uint32_t capacity, const void* src, uint32_t count) {
  if (count > capacity || dest == nullptr || src == nullptr) return count == 0;
  if (count != 0) std::memmove(dest, src, count);
  return true;
}
