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
  uint32_t width, height;
  uint32_t rateNum, rateDen;
};

const HdCase kHdSystems[] = {
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 480000, 1280, 1080, 30000, 1001},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 576000, 1440, 1080, 25, 1},
    // Progressive, at twice the frame rate; two DIF channels.
    {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 240000, 960, 720, 60000, 1001},
    {"dv100_720p50.dv", {true, dvdif::Family::kHd720}, 288000, 960, 720, 50, 1},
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
      EXPECT_EQ(dvcheck::CheckFrame(frame.data(), c.system, nullptr), 0u);
      EXPECT_EQ(dvcheck::CheckFrameToDecode(frame.data(), c.system, nullptr), 0u);

      TAV_DV_STREAM_PARAM param = {};
      ASSERT_EQ(engine->GetStreamParam(enginetest::ProbeBuffer(frame).data(), &param), 0u);
      EXPECT_EQ(engine->QueryFrame(frame.data(), 1, 0, dvdif::WordOf(c.system)), 0u);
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

// The largest and the mean difference between our planes and libavcodec's, frame by frame.
struct PlaneDifference {
  int worst = 0;
  double mean = 0;
};

using HdPictureDecoder = bool (*)(const uint8_t* frame, bool is625,
                                  const dvvideo::DvPlaneTargets& targets);

PlaneDifference DifferenceFromLibavcodec(const std::string& path, dvdif::System system,
                                         uint32_t width, uint32_t height, HdPictureDecoder decode) {
  const auto frames = enginetest::Frames(path, dvdif::FrameSize(system));
  const std::vector<uint8_t> reference = ffref::DecodeVideo(path, "yuv422p");
  const size_t lumaBytes = size_t{width} * height;
  const size_t pictureBytes = lumaBytes * 2;
  EXPECT_FALSE(frames.empty());
  EXPECT_EQ(reference.size(), frames.size() * pictureBytes);
  PlaneDifference d;
  if (frames.empty() || reference.size() != frames.size() * pictureBytes) return d;
  std::vector<uint8_t> planes(pictureBytes);
  const dvvideo::DvPlaneTargets targets{planes.data(), planes.data() + lumaBytes,
                                        planes.data() + lumaBytes * 3 / 2, width, width / 2};
  double sum = 0;
  for (size_t n = 0; n < frames.size(); ++n) {
    EXPECT_FALSE(decode(frames[n].data(), system.is625, targets)) << "frame " << n;
    const uint8_t* ref = reference.data() + n * pictureBytes;
    for (size_t i = 0; i < pictureBytes; ++i) {
      const int diff = std::abs(static_cast<int>(planes[i]) - static_cast<int>(ref[i]));
      d.worst = std::max(d.worst, diff);
      sum += diff;
    }
  }
  d.mean = sum / (static_cast<double>(frames.size()) * pictureBytes);
  return d;
}

// The pictures of every 100 Mb/s system against libavcodec's planes of the same frames: both
// inverse DCTs are within IEEE 1180 of the exact one, so no sample differs by more than 2 (0.05
// on average).
TEST(EngineHdFrameTest, PicturesMatchLibavcodec) {
  struct PictureCase {
    const char* name;
    dvdif::System system;
    uint32_t width, height;
    HdPictureDecoder decode;
  };
  const PictureCase cases[] = {
      {"dv100_1080_60.dv",
       {false, dvdif::Family::kHd1080},
       1280,
       1080,
       dvvideo::DecodeHd1080Picture},
      {"dv100_1080_50.dv",
       {true, dvdif::Family::kHd1080},
       1440,
       1080,
       dvvideo::DecodeHd1080Picture},
      {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 960, 720, dvvideo::DecodeHd720Picture},
      {"dv100_720p50.dv", {true, dvdif::Family::kHd720}, 960, 720, dvvideo::DecodeHd720Picture},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PlaneDifference d = DifferenceFromLibavcodec(testpaths::TestData(c.name), c.system,
                                                       c.width, c.height, c.decode);
    EXPECT_LE(d.worst, 2);
    EXPECT_LE(d.mean, 0.05);
    std::printf("%s: planes max %d mean %.4f\n", c.name, d.worst, d.mean);
  }
}

}  // namespace
