// TavMemory: alignment, keeping contents, clearing, and copies that never overrun.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/tav_memory.h"
#include "tests/doubles/alloc_faults.h"

namespace {

TEST(TavMemoryTest, InitializeAlignsAndKeepsContentsWhenLargeEnough) {
  TavMemory memory;
  uint8_t* buffer = nullptr;
  ASSERT_TRUE(memory.Initialize(&buffer, 1000, 16));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
  buffer[999] = 0x42;
  uint8_t* again = nullptr;
  ASSERT_TRUE(memory.Initialize(&again, 1000, 16));
  EXPECT_EQ(again, buffer);
  EXPECT_EQ(again[999], 0x42);
  ASSERT_TRUE(memory.Initialize(&again, 10, 16));  // smaller: same buffer
  EXPECT_EQ(again, buffer);
  ASSERT_TRUE(memory.Initialize(&again, 5000, 16));  // larger: a new one
  EXPECT_EQ(memory.GetCapacity(), 5000u);
  memory.Clear();
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(again[i], 0) << i;
  memory.ReleaseBuffer();
  EXPECT_EQ(memory.GetBuffer(), nullptr);
}

TEST(TavMemoryTest, FailedAllocationLeavesNoBuffer) {
  TavMemory memory;
  uint8_t* buffer = reinterpret_cast<uint8_t*>(&memory);
  alloc_faults::ScopedAlignedAllocFailure fail(1);
  EXPECT_FALSE(memory.Initialize(&buffer, 64, 16));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(memory.GetBuffer(), nullptr);
}

TEST(TavMemoryTest, CopyOnlyWhenItFits) {
  std::vector<uint8_t> dest(8, 0), src(16, 7);
  EXPECT_FALSE(TavMemory::Copy(dest.data(), 8, src.data(), 9));
  EXPECT_EQ(dest[0], 0);
  EXPECT_TRUE(TavMemory::Copy(dest.data(), 8, src.data(), 8));
  EXPECT_EQ(dest[7], 7);
}

}  // namespace
