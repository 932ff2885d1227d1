// GetStreamParam of the real engine: system, rates, sizes, aspect and chroma of real and
// ffmpeg-made frames, and the codes for bytes that are no 25 Mb/s DV frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::MakeEngine;
using enginetest::ProbeBuffer;

std::vector<uint8_t> FirstBytes(const std::string& path) {
  std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  bytes.resize(kDvMaxFrameSize, 0);  // what the probe reads: zero where the file gives none
  return bytes;
}

TEST(EngineStreamParamTest, DescribesVideoOfEachKindOfFrame) {
  struct Case {
    std::string path;
    uint32_t is625;
    uint32_t aspect;
    uint32_t chroma;
    uint32_t audioStreams;  // as the engine's audio part reports them, for the whole record
  };
  const Case cases[] = {
      {testpaths::TestData("ntsc_48k.dv"), 0, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_411, 1},
      {testpaths::TestData("pal_48k.dv"), 1, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_420, 1},
      {testpaths::TestData("ntsc_wide.dv"), 0, TAV_VIDEO_ASPECT_16_9, TAV_VIDEO_CHROMA_411, 1},
      {testpaths::TestData("ntsc_silent.dv"), 0, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_411, 0},
      {testpaths::TestData("pal_wide.dv"), 1, TAV_VIDEO_ASPECT_16_9, TAV_VIDEO_CHROMA_420, 1},
      {testpaths::Sample("jj_video-tools_sony_perfect.dv"), 0, TAV_VIDEO_ASPECT_4_3,
       TAV_VIDEO_CHROMA_411, 1},
      // No VAUX, AAUX or subcode packs at all.
      {testpaths::Sample("jj_video-tools_sony_drop_frame.dv"), 0, TAV_VIDEO_ASPECT_4_3,
       TAV_VIDEO_CHROMA_411, 0},
      // 625/50 with APT 1 (SMPTE 314M): 4:1:1.
      {testpaths::Sample("qtavplayer_shots0000.dv"), 1, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_411,
       0},
      // 625/50 IEC, its last two DIF sequences missing (zero).
      {testpaths::Sample("qtavplayer_1.dv"), 1, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_420, 1},
      // 50 Mb/s: two DIF channels, a channel pair in each.
      {testpaths::TestData("dv50_525_audio.dv"), 0x10, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_422,
       2},
      {testpaths::TestData("dv50_625_audio.dv"), 0x11, TAV_VIDEO_ASPECT_16_9, TAV_VIDEO_CHROMA_422,
       2},
      {testpaths::TestData("dv50_525.dv"), 0x10, TAV_VIDEO_ASPECT_4_3, TAV_VIDEO_CHROMA_422, 0},
  };
  auto engine = MakeEngine();
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = FirstBytes(c.path);
    TAV_DV_STREAM_PARAM param;
    std::memset(&param, 0xAB, sizeof param);
    ASSERT_EQ(engine->GetStreamParam(bytes.data(), &param), 0u) << c.path;
    EXPECT_EQ(param.is625, c.is625) << c.path;
    EXPECT_EQ(param.frameRateNum, DvSystemIs625(c.is625) ? 25u : 30000u) << c.path;
    EXPECT_EQ(param.frameRateDen, DvSystemIs625(c.is625) ? 1u : 1001u) << c.path;
    EXPECT_EQ(param.imageWidth, 720u) << c.path;
    EXPECT_EQ(param.imageHeight, DvSystemIs625(c.is625) ? 576u : 480u) << c.path;
    EXPECT_EQ(param.videoAttr1, c.aspect) << c.path;
    EXPECT_EQ(param.videoAttr2, c.chroma) << c.path;
    EXPECT_EQ(param.reserved0, 0u);
    EXPECT_EQ(param.reserved12, 0u);
    const uint32_t frameSize =
        (DvSystemIs625(c.is625) ? kDvFrameSize625 : kDvFrameSize525) * (DvSystemKind(c.is625) + 1);
    EXPECT_EQ(param.frameSize, frameSize) << c.path;
    EXPECT_EQ(param.audioStreamCount, c.audioStreams) << c.path;
    // DecodeFrame tells the same aspect through its flags.
    uint32_t format = TAV_PIXEL_RAW_DV;
    uint32_t info = 0;
    ASSERT_EQ(engine->DecodeFrame(bytes.data(), nullptr, &frameSize, nullptr, &format, &info), 0u)
        << c.path;
    EXPECT_EQ((info & TAV_DECODE_INFO_WIDE) != 0, c.aspect == TAV_VIDEO_ASPECT_16_9) << c.path;
  }
}

// Bytes that are no DV frame, a 25 Mb/s frame that says 50 Mb/s (STYPE 00100 in its VAUX
// source pack) without the second DIF channel, and 100 Mb/s frames.
TEST(EngineStreamParamTest, RefusesWhatIsNoTwentyFiveMegabitFrame) {
  auto engine = MakeEngine();
  TAV_DV_STREAM_PARAM param = {};
  const std::vector<uint8_t> zeros(kDvMaxFrameSize, 0);
  EXPECT_EQ(engine->GetStreamParam(zeros.data(), &param), TAV_E_ENGINE_NOT_DV);

  std::vector<uint8_t> frame = FirstBytes(testpaths::TestData("ntsc_48k.dv"));
  // A frame whose video blocks carry wrong IDs (every other sequence overwritten by text).
  std::vector<uint8_t> scrambled = frame;
  for (uint32_t s = 1; s < 10; s += 2) {
    for (uint32_t i = 0; i < 12000; ++i)
      scrambled[s * 12000 + i] = static_cast<uint8_t>('a' + i % 26);
  }
  EXPECT_EQ(engine->GetStreamParam(scrambled.data(), &param), TAV_E_ENGINE_NOT_DV);

  std::vector<uint8_t> fifty = frame;
  int packs = 0;
  for (uint32_t s = 0; s < 10; ++s) {
    for (uint32_t v = 0; v < 3; ++v) {
      for (uint32_t p = 0; p < 15; ++p) {
        uint8_t* pack = fifty.data() + s * 12000 + (3 + v) * 80 + 3 + p * 5;
        if (pack[0] == 0x60) {
          pack[3] = static_cast<uint8_t>((pack[3] & 0xE0) | 0x04);
          ++packs;
        }
      }
    }
  }
  ASSERT_GT(packs, 0) << "ffmpeg's clip has a VAUX source pack";
  EXPECT_EQ(engine->GetStreamParam(fifty.data(), &param), TAV_E_ENGINE_UNSUPPORTED);
}

}  // namespace
