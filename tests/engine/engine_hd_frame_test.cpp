// 100 Mb/s frames of every system, as ffmpeg writes them: told from the DIF header and the
// source pack (720-line and 525/60 50 Mb/s frames are both 240000 bytes), their four or two DIF
// channels read in place, and refused as a kind the engine does not decode yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_frame_check.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

struct HdCase {
  const char* name;
  dvdif::System system;
  uint32_t frameSize;
};

const HdCase kHdSystems[] = {
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 480000},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 576000},
    {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 240000},
};

TEST(EngineHdFrameTest, EverySystemIsToldReadInPlaceAndRefused) {
  auto engine = enginetest::MakeEngine();
  for (const HdCase& c : kHdSystems) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dvdif::FrameSize(c.system), c.frameSize);
    const auto frames = enginetest::Frames(testpaths::TestData(c.name), c.frameSize, 2);
    ASSERT_EQ(frames.size(), 2u);
    for (const std::vector<uint8_t>& frame : frames) {
      ASSERT_TRUE(dvcheck::SystemOf(frame.data(), frame.size()) == c.system);
      // Every block of every channel in its place: the channel bits (FSC, and FSP inverted
      // in the second pair of a 1080-line frame) name the channel the block is in.
      const dvcheck::LayoutReport layout = dvcheck::ReadLayout(frame.data(), c.system);
      EXPECT_EQ(layout.blocks, dvdif::Sequences(c.system) * dvdif::kBlocksPerSequence);
      EXPECT_EQ(layout.badBlocks, 0u);
      EXPECT_EQ(layout.readableVideo, dvdif::Sequences(c.system) * dvdif::kVideoBlocksPerSequence);
      EXPECT_EQ(dvcheck::CheckFrame(frame.data(), c.system, nullptr), TAV_E_ENGINE_UNSUPPORTED);
      EXPECT_EQ(dvcheck::CheckFrameToDecode(frame.data(), c.system, nullptr),
                TAV_E_ENGINE_UNSUPPORTED);

      TAV_DV_STREAM_PARAM param = {};
      EXPECT_EQ(engine->GetStreamParam(enginetest::ProbeBuffer(frame).data(), &param),
                TAV_E_ENGINE_UNSUPPORTED);
      EXPECT_EQ(engine->QueryFrame(frame.data(), 1, 0, dvdif::WordOf(c.system)),
                TAV_E_ENGINE_UNSUPPORTED);
    }
  }
}

}  // namespace
