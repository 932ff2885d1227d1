// Reads from several threads through one file object at once, near and across the end of the
// file, as the decoder's read-ahead workers and the host make them: each read's bytes, count,
// code and end-of-file flag must be its own, whatever the other threads' reads found. Built
// into the Windows suite (under Wine) and the Linux one (under TSan as well).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/tav_file.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ConcurrentFileReadTest, EachReadReportsItsOwnEnd) {
  constexpr uint32_t kSize = 64 * 1024;
  std::vector<uint8_t> bytes(kSize);
  for (uint32_t i = 0; i < kSize; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  const std::string path = testpaths::Scratch("concurrent_reads.bin");
  testpaths::WriteAll(path, bytes);
  CTavFile file(testpaths::Wide(path).c_str(), kTavFileReadRandomAccess, nullptr);
  ASSERT_EQ(file.GetError(), 0u);

  struct ReadCase {
    uint32_t origin;
    int64_t offset;
    uint32_t count;
  };
  // Inside, ending exactly at the end, straddling it, wholly past it; absolute reads fail when
  // short, reads from the current position (0) succeed with what there is.
  const ReadCase kReads[] = {
      {kTavFileOriginBegin, 0, 4096},
      {kTavFileOriginBegin, kSize - 4096, 4096},
      {kTavFileOriginBegin, kSize - 1000, 4096},
      {kTavFileOriginBegin, kSize + 10, 100},
      {kTavFileOriginCurrent, kSize - 1000, 4096},
      {kTavFileOriginCurrent, 12345, 3000},
  };
  constexpr int kThreads = 6;
  constexpr int kRounds = 4000;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint8_t> out(4096);
      for (int round = 0; round < kRounds; ++round) {
        const ReadCase& r = kReads[(round + t) % (sizeof kReads / sizeof kReads[0])];
        const int64_t available =
            std::max<int64_t>(0, std::min<int64_t>(r.count, kSize - r.offset));
        const bool shortRead = available < r.count;
        uint32_t got = 0xFFFFFFFFu;
        uint8_t eof = 0xFF;
        const uint32_t code = file.Read(out.data(), r.count, &got, &eof, r.origin, r.offset);
        const bool codeRight = (code == 0) == (!shortRead || r.origin == kTavFileOriginCurrent);
        const bool bytesRight = got == available && std::equal(out.begin(), out.begin() + available,
                                                               bytes.begin() + r.offset);
        if (!codeRight || !bytesRight || eof != (shortRead ? 1 : 0)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
