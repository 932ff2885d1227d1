// CompareFrames on one thread while the same engine decodes on another: no shared state (the
// ThreadSanitizer build runs this), and both give what they give alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

TEST(EngineConcurrencyTest, ComparesWhileDecodingOnAnotherThread) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::TestData("scene_cuts.dv"), kDvFrameSize525, 50);
  ASSERT_GE(frames.size(), 50u);
  const uint32_t frameSize = kDvFrameSize525;
  constexpr size_t kPairs = 48;

  std::vector<uint32_t> alone(kPairs);
  for (size_t n = 0; n < kPairs; ++n) {
    ASSERT_EQ(engine->CompareFrames(0, frames[n].data(), frames[n + 1].data(), &alone[n]), 0u);
  }
  std::vector<uint8_t> reference(720 * 480 * 4);
  uint32_t referenceSize = static_cast<uint32_t>(reference.size());
  uint32_t format = TAV_PIXEL_BGRA32;
  ASSERT_EQ(engine->DecodeFrame(frames[3].data(), reference.data(), &frameSize, &referenceSize,
                                &format, nullptr),
            0u);

  std::atomic<bool> decoding{true};
  std::vector<uint32_t> together(kPairs);
  std::thread comparer([&] {
    // Keep comparing for as long as the other thread decodes (at least one full pass).
    do {
      for (size_t n = 0; n < kPairs; ++n) {
        EXPECT_EQ(engine->CompareFrames(0, frames[n].data(), frames[n + 1].data(), &together[n]),
                  0u);
      }
    } while (decoding.load());
  });
  std::vector<uint8_t> picture(reference.size());
  for (int round = 0; round < 4; ++round) {
    for (uint32_t f : {uint32_t(TAV_PIXEL_BGRA32), uint32_t(TAV_PIXEL_I420)}) {
      uint32_t size = static_cast<uint32_t>(picture.size());
      uint32_t fmt = f;
      uint32_t info = 0;
      EXPECT_EQ(
          engine->DecodeFrame(frames[3].data(), picture.data(), &frameSize, &size, &fmt, &info),
          0u);
    }
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t fmt = TAV_PIXEL_BGRA32;
    ASSERT_EQ(
        engine->DecodeFrame(frames[3].data(), picture.data(), &frameSize, &size, &fmt, nullptr),
        0u);
    EXPECT_EQ(picture, reference) << "round=" << round;
  }
  decoding.store(false);
  comparer.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
