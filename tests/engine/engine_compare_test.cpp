// CompareFrames of the real engine on clips with hard cuts at known frames, under the scene
// scan's rule: frame n starts a scene when d(n-1, n) > threshold and > 2 x d(n-2, n-1).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/dv_compare.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

std::vector<size_t> ListedCuts(const std::string& name, uint32_t sensitivity,
                               std::vector<size_t>* expected) {
  const std::string path = testpaths::TestData(name + ".dv");
  const bool is625 = name.find("pal") != std::string::npos;
  const auto frames = Frames(path, is625 ? kDvFrameSize625 : kDvFrameSize525);
  std::ifstream list(testpaths::TestData(name + ".txt"));
  for (size_t cut = 0; list >> cut;) expected->push_back(cut);
  auto engine = MakeEngine();
  const uint32_t threshold = (10 - sensitivity) * 20000;
  std::vector<size_t> listed;
  uint32_t previous = 0;
  for (size_t n = 1; n < frames.size(); ++n) {
    uint32_t difference = 0xDEADBEEF;
    engine->CompareFrames(is625 ? 1 : 0, frames[n - 1].data(), frames[n].data(), &difference);
    if (n >= 2 && difference > threshold && difference > 2 * previous) listed.push_back(n);
    previous = difference;
  }
  return listed;
}

// At sensitivity 5 exactly the hard cuts are listed: motion, zoom, pans and noise inside the
// shots are not, in both systems.
TEST(EngineCompareTest, SensitivityFiveFindsExactlyTheHardCuts) {
  for (const std::string name : {"scene_cuts", "scene_cuts_pal"}) {
    std::vector<size_t> expected;
    const std::vector<size_t> listed = ListedCuts(name, 5, &expected);
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(listed, expected) << name;
  }
}

// The scale leaves room on both sides: the cuts are still found at the least sensitive
// setting that lists anything (1), and nothing inside a shot comes up at 9.
TEST(EngineCompareTest, CutsStandOutAcrossTheSensitivityRange) {
  std::vector<size_t> expected;
  EXPECT_EQ(ListedCuts("scene_cuts", 1, &expected), expected);
  expected.clear();
  EXPECT_EQ(ListedCuts("scene_cuts", 9, &expected), expected);
}

TEST(EngineCompareTest, StoresADifferenceForEveryPairOfFrames) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525);
  ASSERT_GE(frames.size(), 2u);
  uint32_t d = 0xDEADBEEF;
  engine->CompareFrames(0, frames[0].data(), frames[0].data(), &d);
  EXPECT_EQ(d, 0u) << "a frame and itself";
  const std::vector<uint8_t> zeros(kDvFrameSize625, 0);
  const std::vector<uint8_t> ones(kDvFrameSize625, 0xFF);
  d = 0xDEADBEEF;
  engine->CompareFrames(0, frames[0].data(), zeros.data(), &d);
  EXPECT_GT(d, 0u) << "a frame and no DV at all";
  EXPECT_NE(d, 0xDEADBEEFu);
  // Damaged real frames (head clog, empty tape) are compared as they are.
  const auto clog = testpaths::ReadAll(testpaths::Sample("jj_video-tools_sony_head_clog.dv"));
  const auto empty = testpaths::ReadAll(testpaths::Sample("jj_video-tools_sony_drop_frame.dv"));
  ASSERT_EQ(clog.size(), kDvFrameSize525);
  ASSERT_EQ(empty.size(), kDvFrameSize525);
  d = 0xDEADBEEF;
  engine->CompareFrames(0, clog.data(), empty.data(), &d);
  EXPECT_NE(d, 0xDEADBEEFu);
  d = 0xDEADBEEF;
  engine->CompareFrames(1, zeros.data(), ones.data(), &d);
  EXPECT_NE(d, 0xDEADBEEFu);
}

// The vector form of the difference agrees with the one-coefficient-at-a-time form, on real
// pairs of both systems and on damaged and arbitrary bytes.
TEST(EngineCompareTest, VectorAndScalarDifferencesAgree) {
  std::vector<std::vector<uint8_t>> frames = Frames(testpaths::TestData("scene_cuts.dv"), kDvFrameSize525);
  for (auto& f : frames) f.resize(kDvFrameSize625, 0);
  const auto pal = Frames(testpaths::TestData("scene_cuts_pal.dv"), kDvFrameSize625);
  frames.insert(frames.end(), pal.begin(), pal.begin() + 60);
  frames.push_back(testpaths::ReadAll(testpaths::Sample("jj_video-tools_sony_head_clog.dv")));
  frames.back().resize(kDvFrameSize625, 0);
  std::vector<uint8_t> noise(kDvFrameSize625);
  uint32_t seed = 7;
  for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  frames.push_back(noise);
  for (size_t n = 0; n + 7 < frames.size(); n += 7) {
    for (bool is625 : {false, true}) {
      EXPECT_EQ(dvcompare::FrameDifference(is625, frames[n].data(), frames[n + 7].data()),
                dvcompare::FrameDifferenceScalar(is625, frames[n].data(), frames[n + 7].data()))
          << "pair=" << n << " is625=" << is625;
    }
  }
  EXPECT_EQ(dvcompare::FrameDifference(false, frames.front().data(), noise.data()),
            dvcompare::FrameDifferenceScalar(false, frames.front().data(), noise.data()));
}

}  // namespace
