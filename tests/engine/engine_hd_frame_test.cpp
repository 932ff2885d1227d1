// 100 Mb/s frames of every system, as ffmpeg writes them: told from the DIF header and the
// source pack (720-line and 525/60 50 Mb/s frames are both 240000 bytes), their four or two DIF
// channels read in place; 1080-line frames served, 720-line ones refused as a kind the engine
// does not decode yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_hd_picture_decoder.h"
#include "engine/dv_planes.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

struct HdCase {
  const char* name;
  dvdif::System system;
  uint32_t frameSize;
  uint32_t decoded;  // what the checks and the probe say: 0 or TAV_E_ENGINE_UNSUPPORTED
  uint32_t width, height;
  uint32_t rateNum, rateDen;
};

const HdCase kHdSystems[] = {
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 480000, 0, 1280, 1080, 30000, 1001},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 576000, 0, 1440, 1080, 25, 1},
    {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 240000, TAV_E_ENGINE_UNSUPPORTED, 0, 0, 0, 0},
};

TEST(EngineHdFrameTest, EverySystemIsToldAndReadInPlace) {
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
      EXPECT_EQ(dvcheck::CheckFrame(frame.data(), c.system, nullptr), c.decoded);
      EXPECT_EQ(dvcheck::CheckFrameToDecode(frame.data(), c.system, nullptr), c.decoded);

      TAV_DV_STREAM_PARAM param = {};
      EXPECT_EQ(engine->GetStreamParam(enginetest::ProbeBuffer(frame).data(), &param), c.decoded);
      EXPECT_EQ(engine->QueryFrame(frame.data(), 1, 0, dvdif::WordOf(c.system)), c.decoded);
      if (c.decoded != 0) continue;
      EXPECT_EQ(param.is625, dvdif::WordOf(c.system));
      EXPECT_EQ(param.frameSize, c.frameSize);
      EXPECT_EQ(param.imageWidth, c.width);
      EXPECT_EQ(param.imageHeight, c.height);
      EXPECT_EQ(param.frameRateNum, c.rateNum);
      EXPECT_EQ(param.frameRateDen, c.rateDen);
      EXPECT_EQ(param.videoAttr1, TAV_VIDEO_ASPECT_16_9);
      EXPECT_EQ(param.videoAttr2, TAV_VIDEO_CHROMA_422);
    }
  }
}

// The 1080-line pictures of both systems against libavcodec's planes of the same frames: both
// inverse DCTs are within IEEE 1180 of the exact one, so no sample differs by more than 2 (0.05
// on average).
TEST(EngineHdFrameTest, PicturesOf1080LinesMatchLibavcodec) {
  for (const HdCase& c : kHdSystems) {
    if (c.system.family != dvdif::Family::kHd1080) continue;
    SCOPED_TRACE(c.name);
    const std::string path = testpaths::TestData(c.name);
    const auto frames = enginetest::Frames(path, c.frameSize);
    const std::vector<uint8_t> reference = ffref::DecodeVideo(path, "yuv422p");
    const uint32_t width = c.system.is625 ? 1440 : 1280;
    const size_t lumaBytes = size_t{width} * 1080;
    const size_t pictureBytes = lumaBytes * 2;
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(reference.size(), frames.size() * pictureBytes);
    std::vector<uint8_t> planes(pictureBytes);
    const dvvideo::DvPlaneTargets targets{planes.data(), planes.data() + lumaBytes,
                                          planes.data() + lumaBytes * 3 / 2, width, width / 2};
    int worst = 0;
    double sum = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
      EXPECT_FALSE(dvvideo::DecodeHd1080Picture(frames[n].data(), c.system.is625, targets)) << n;
      const uint8_t* ref = reference.data() + n * pictureBytes;
      for (size_t i = 0; i < pictureBytes; ++i) {
        const int d = std::abs(static_cast<int>(planes[i]) - static_cast<int>(ref[i]));
        worst = std::max(worst, d);
        sum += d;
      }
    }
    const double mean = sum / (static_cast<double>(frames.size()) * pictureBytes);
    EXPECT_LE(worst, 2);
    EXPECT_LE(mean, 0.05);
    std::printf("%s: planes max %d mean %.4f\n", c.name, worst, mean);
  }
}

}  // namespace
