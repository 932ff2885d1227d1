// CompareFrames of the real engine on clips with hard cuts at known frames, under the scene
// scan's rule (scene/scene_cut_rule.h).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "engine/dv_compare.h"
#include "engine/dv_dif.h"
#include "engine/dv_video_tables.h"
#include "interface/tav_raw_dv_decode.h"
#include "scene/scene_cut_rule.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

// The 25 Mb/s system of a corpus clip by its name; the others named.
dvdif::System SystemOf(const std::string& name) {
  if (name.rfind("dv100_1080_60", 0) == 0) return {false, dvdif::Family::kHd1080};
  if (name.rfind("dv100_1080_50", 0) == 0) return {true, dvdif::Family::kHd1080};
  if (name.rfind("dv100_720_60", 0) == 0) return {false, dvdif::Family::kHd720};
  if (name.rfind("dv100_720_50", 0) == 0) return {true, dvdif::Family::kHd720};
  return dvdif::Dv25(name.find("pal") != std::string::npos);
}

// d(n-1, n) for every frame n >= 1 of a scene clip (index 0 unused), computed once per clip.
const std::vector<uint32_t>& Differences(const std::string& name) {
  static std::map<std::string, std::vector<uint32_t>> cache;
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  const dvdif::System system = SystemOf(name);
  const auto frames = Frames(testpaths::TestData(name + ".dv"), dvdif::FrameSize(system));
  auto engine = MakeEngine();
  std::vector<uint32_t> d(frames.size(), 0);
  for (size_t n = 1; n < frames.size(); ++n) {
    d[n] = 0xDEADBEEF;
    EXPECT_EQ(
        engine->CompareFrames(dvdif::WordOf(system), frames[n - 1].data(), frames[n].data(), &d[n]),
        0u);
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

std::string Listed(const std::vector<uint32_t>& d) {
  std::string s;
  for (uint32_t v : d) s += " " + std::to_string(v);
  return s;
}

// At sensitivity 5 exactly the hard cuts are listed: motion, zoom, pans and noise inside the
// shots are not, in both systems and on 1080- and 720-line frames (a cut between two shots, and
// a still picture panned 24 samples a frame). The scale leaves room on both sides: the same list
// comes out at the least sensitive setting that lists anything (1) and at 9.
TEST(EngineCompareTest, ListsExactlyTheHardCutsAcrossSensitivities) {
  struct CutCase {
    const char* name;
    std::vector<size_t> cuts;  // empty: the corpus's list beside the clip
  };
  const CutCase cases[] = {
      {"scene_cuts", {}},         {"scene_cuts_pal", {}},    {"dv100_1080_60_cut", {4}},
      {"dv100_1080_50_cut", {4}}, {"dv100_1080_50_pan", {}}, {"dv100_720_60_cut", {4}},
      {"dv100_720_50_pan", {}},
  };
  for (const CutCase& c : cases) {
    const std::string name = c.name;
    const bool listed = name.rfind("scene_cuts", 0) == 0;
    const std::vector<size_t> expected = listed ? ExpectedCuts(name) : c.cuts;
    if (listed) {
      ASSERT_FALSE(expected.empty()) << testpaths::TestData(name + ".txt");
    }
    for (uint32_t sensitivity : {5u, 1u, 9u}) {
      EXPECT_EQ(ListedCuts(name, sensitivity), expected)
          << name << " sensitivity=" << sensitivity << " d:" << Listed(Differences(name));
    }
  }
}

TEST(EngineCompareTest, StoresADifferenceForEveryPairOfFrames) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525);
  ASSERT_GE(frames.size(), 2u);
  uint32_t d = 0xDEADBEEF;
  EXPECT_EQ(engine->CompareFrames(0, frames[0].data(), frames[0].data(), &d), 0u);
  EXPECT_EQ(d, 0u) << "a frame and itself";
  const std::vector<uint8_t> zeros(kDvFrameSize625, 0);
  const std::vector<uint8_t> ones(kDvFrameSize625, 0xFF);
  d = 0xDEADBEEF;
  EXPECT_EQ(engine->CompareFrames(0, frames[0].data(), zeros.data(), &d), 0u);
  EXPECT_GT(d, 0u) << "a frame and no DV at all";
  EXPECT_NE(d, 0xDEADBEEFu);
  // Damaged real frames (head clog, empty tape) are compared as they are.
  const auto clog = testpaths::ReadAll(testpaths::Sample("jj_video-tools_sony_head_clog.dv"));
  const auto empty = testpaths::ReadAll(testpaths::Sample("jj_video-tools_sony_drop_frame.dv"));
  ASSERT_EQ(clog.size(), kDvFrameSize525);
  ASSERT_EQ(empty.size(), kDvFrameSize525);
  d = 0xDEADBEEF;
  EXPECT_EQ(engine->CompareFrames(0, clog.data(), empty.data(), &d), 0u);
  EXPECT_NE(d, 0xDEADBEEFu);
  d = 0xDEADBEEF;
  EXPECT_EQ(engine->CompareFrames(1, zeros.data(), ones.data(), &d), 0u);
  EXPECT_NE(d, 0xDEADBEEFu);
}

// The engine keeps the features of the last later frame for the next comparison: what it gives
// must be what a fresh comparison gives, whatever the order of the pairs, also when a buffer is
// rewritten in place between two comparisons (as a scan's buffers are).
TEST(EngineCompareTest, KeptFeaturesNeverStandInForOtherBytes) {
  const auto frames = Frames(testpaths::TestData("scene_cuts.dv"), kDvFrameSize525);
  ASSERT_GE(frames.size(), 50u);
  auto fresh = [&](size_t a, size_t b) {
    return dvcompare::FrameDifference(false, frames[a].data(), frames[b].data());
  };
  auto engine = MakeEngine();
  auto kept = [&](const uint8_t* a, const uint8_t* b) {
    uint32_t d = 0xDEADBEEF;
    EXPECT_EQ(engine->CompareFrames(0, a, b, &d), 0u);
    return d;
  };
  // In order, backwards, and jumping about (a cut at 45).
  const std::vector<std::pair<size_t, size_t>> pairs = {
      {40, 41}, {41, 42}, {42, 43}, {44, 45}, {45, 46}, {46, 45}, {45, 44}, {10, 45}, {45, 10}};
  for (const auto& p : pairs) {
    EXPECT_EQ(kept(frames[p.first].data(), frames[p.second].data()), fresh(p.first, p.second))
        << p.first << "-" << p.second;
  }
  // One buffer, rewritten in place: the next comparison takes it as it is now.
  std::vector<uint8_t> later = frames[44];
  std::vector<uint8_t> next = frames[45];
  EXPECT_EQ(kept(frames[43].data(), later.data()), fresh(43, 44));
  later = frames[45];  // same address, other bytes
  EXPECT_EQ(kept(later.data(), next.data()), 0u);
  later = frames[44];
  EXPECT_EQ(kept(later.data(), next.data()), fresh(44, 45));
  // A single changed DC byte counts.
  later[dvdif::kSequenceSize + 7 * dvdif::kBlockSize + 4] ^= 0x40;
  EXPECT_EQ(kept(later.data(), next.data()),
            dvcompare::FrameDifference(false, later.data(), next.data()));
  // So does every byte of a video block that the difference reads (ID, status, DC and first
  // AC bits of each luma block, chroma DC), changed in place in every block of the frame, in
  // both macroblock layouts.
  struct KeyBytesCase {
    const char* clip;
    dvdif::System system;
    size_t at;  // the frame changed, between at - 1 and at + 1
    std::vector<uint32_t> offsets;
  };
  const KeyBytesCase cases[] = {
      {"scene_cuts.dv",
       dvdif::kSystem525,
       44,
       {0, 3, 4, 5, 6, 18, 19, 20, 32, 33, 34, 46, 47, 48, 60, 61, 70, 71}},
      {"dv100_1080_60_cut.dv",
       {false, dvdif::Family::kHd1080},
       2,
       {0, 3, 4, 5, 6, 14, 15, 16, 24, 25, 26, 34, 35, 36, 44, 45, 64, 65}},
      {"dv100_720_50_pan.dv",
       {true, dvdif::Family::kHd720},
       2,
       {0, 3, 4, 5, 6, 14, 15, 16, 24, 25, 26, 34, 35, 36, 44, 45, 64, 65}},
  };
  for (const KeyBytesCase& c : cases) {
    const auto clip = Frames(testpaths::TestData(c.clip), dvdif::FrameSize(c.system));
    ASSERT_GT(clip.size(), c.at + 1) << c.clip;
    const uint32_t word = dvdif::WordOf(c.system);
    const auto difference = [&](const uint8_t* a, const uint8_t* b) {
      return dvcompare::FrameDifference(c.system, a, b);
    };
    const uint32_t unchanged = difference(clip[c.at].data(), clip[c.at + 1].data());
    for (const uint32_t offset : c.offsets) {
      std::vector<uint8_t> frame = clip[c.at];
      uint32_t d = 0xDEADBEEF;
      EXPECT_EQ(engine->CompareFrames(word, clip[c.at - 1].data(), frame.data(), &d), 0u);
      EXPECT_EQ(d, difference(clip[c.at - 1].data(), frame.data()));
      for (size_t at = 0; at + dvdif::kBlockSize <= frame.size(); at += dvdif::kBlockSize) {
        if ((frame[at] & 0xE0) == 0x80) frame[at + offset] ^= offset == 0 ? 0x20 : 0x90;
      }
      const uint32_t now = difference(frame.data(), clip[c.at + 1].data());
      EXPECT_NE(now, unchanged) << c.clip << " byte " << offset << " changes nothing";
      EXPECT_EQ(engine->CompareFrames(word, frame.data(), clip[c.at + 1].data(), &d), 0u);
      EXPECT_EQ(d, now) << c.clip << " byte " << offset;
    }
  }
}

// A 720/50p frame's last two sequences of each DIF channel lie in no picture (ffmpeg fills them
// with empty blocks): whatever they hold, the difference is the same.
TEST(EngineCompareTest, SequencesInNoPictureAreNotRead) {
  const dvdif::System system{true, dvdif::Family::kHd720};
  const auto clip = Frames(testpaths::TestData("dv100_720_50_pan.dv"), dvdif::FrameSize(system));
  ASSERT_GE(clip.size(), 2u);
  const uint32_t unchanged = dvcompare::FrameDifference(system, clip[0].data(), clip[1].data());
  std::vector<uint8_t> frame = clip[1];
  uint32_t noise = 12345;
  for (const uint32_t s : {10u, 11u, 22u, 23u}) {
    for (uint32_t n = 0; n < dvdif::kVideoBlocksPerSequence; ++n) {
      uint8_t* block =
          frame.data() + s * dvdif::kSequenceSize + dvdif::VideoBlockIndex(n) * dvdif::kBlockSize;
      for (uint32_t b = 3; b < dvdif::kBlockSize; ++b) {
        noise = noise * 1103515245u + 12345u;
        block[b] = static_cast<uint8_t>(noise >> 24);
      }
    }
  }
  EXPECT_EQ(dvcompare::FrameDifference(system, clip[0].data(), frame.data()), unchanged);
  auto engine = MakeEngine();
  uint32_t d = 0xDEADBEEF;
  EXPECT_EQ(engine->CompareFrames(dvdif::WordOf(system), clip[0].data(), frame.data(), &d), 0u);
  EXPECT_EQ(d, unchanged);
}

// The measure reads a block's first code through single look-ups worked out from the codes,
// without the decoder's tables: each must be the table's entry.
TEST(EngineCompareTest, SingleCodeLookupsEqualTheDecodersTable) {
  const dvvideo::VlcEntry* table = dvvideo::VlcTable();
  for (uint32_t i = 0; i < (1u << dvvideo::kVlcIndexBits); ++i) {
    const dvvideo::VlcEntry e = dvvideo::VlcEntryAt(i);
    ASSERT_EQ(e.length, table[i].length) << i;
    ASSERT_EQ(e.skip, table[i].skip) << i;
    ASSERT_EQ(e.amplitude, table[i].amplitude) << i;
  }
}

}  // namespace
