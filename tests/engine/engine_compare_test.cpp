// CompareFrames of the real engine on clips with hard cuts at known frames, under the scene
// scan's rule (scene/scene_cut_rule.h).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "engine/dv_compare.h"
#include "interface/tav_raw_dv_decode.h"
#include "scene/scene_cut_rule.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

// d(n-1, n) for every frame n >= 1 of a scene clip (index 0 unused), computed once per clip.
const std::vector<uint32_t>& Differences(const std::string& name) {
  static std::map<std::string, std::vector<uint32_t>> cache;
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  const bool is625 = name.find("pal") != std::string::npos;
  const auto frames =
      Frames(testpaths::TestData(name + ".dv"), is625 ? kDvFrameSize625 : kDvFrameSize525);
  auto engine = MakeEngine();
  std::vector<uint32_t> d(frames.size(), 0);
  for (size_t n = 1; n < frames.size(); ++n) {
    d[n] = 0xDEADBEEF;
    engine->CompareFrames(is625 ? 1 : 0, frames[n - 1].data(), frames[n].data(), &d[n]);
  }
  return cache.emplace(name, std::move(d)).first->second;
}

std::vector<size_t> ExpectedCuts(const std::string& name) {
  std::vector<size_t> cuts;
  std::ifstream list(testpaths::TestData(name + ".txt"));
  for (size_t cut = 0; list >> cut;) cuts.push_back(cut);
  return cuts;
}

// The frames the scene scan's rule lists at the sensitivity (the first frame aside).
std::vector<size_t> ListedCuts(const std::string& name, uint32_t sensitivity) {
  const std::vector<uint32_t>& d = Differences(name);
  tavrawdv::SceneCutRule rule(sensitivity);
  std::vector<size_t> listed;
  uint64_t frame = 0;
  bool starts = false;
  for (size_t n = 1; n < d.size(); ++n) {
    rule.Add(d[n]);
    while (rule.Next(false, &frame, &starts)) {
      if (starts) listed.push_back(static_cast<size_t>(frame));
    }
  }
  while (rule.Next(true, &frame, &starts)) {
    if (starts) listed.push_back(static_cast<size_t>(frame));
  }
  return listed;
}

// At sensitivity 5 exactly the hard cuts are listed: motion, zoom, pans and noise inside the
// shots are not, in both systems. The scale leaves room on both sides: the same list comes
// out at the least sensitive setting that lists anything (1) and at 9.
TEST(EngineCompareTest, ListsExactlyTheHardCutsAcrossSensitivities) {
  for (const std::string name : {"scene_cuts", "scene_cuts_pal"}) {
    const std::vector<size_t> expected = ExpectedCuts(name);
    ASSERT_FALSE(expected.empty()) << testpaths::TestData(name + ".txt");
    for (uint32_t sensitivity : {5u, 1u, 9u}) {
      EXPECT_EQ(ListedCuts(name, sensitivity), expected) << name << " sensitivity=" << sensitivity;
    }
  }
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

}  // namespace
