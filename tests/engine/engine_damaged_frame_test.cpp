// The real engine on real, partly damaged tape frames: they decode with the concealment flag
// or are refused with a code, and QueryFrame tells the kinds apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

struct SampleCase {
  const char* name;
  uint32_t frameSize;
  bool concealed;  // the recorder flagged video blocks as damaged, or sequences are missing
  bool vaux;       // the frame carries a VAUX source control pack
};

TEST(EngineDamagedFrameTest, RealFramesDecodeWithTheirDamageFlagged) {
  const SampleCase cases[] = {
      {"jj_video-tools_sony_perfect.dv", kDvFrameSize525, false, true},
      {"jj_video-tools_sony_subcode_errors.dv", kDvFrameSize525, false, true},
      {"jj_video-tools_sony_head_clog.dv", kDvFrameSize525, true, true},
      {"jj_video-tools_sony_drop_frame.dv", kDvFrameSize525, true, false},
      {"mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", kDvFrameSize525, true, false},
      {"qtavplayer_shots0000.dv", kDvFrameSize625, false, true},
  };
  auto engine = MakeEngine();
  for (const SampleCase& c : cases) {
    const auto frames = Frames(testpaths::Sample(c.name), c.frameSize);
    ASSERT_FALSE(frames.empty()) << c.name;
    for (size_t n = 0; n < frames.size(); ++n) {
      std::vector<uint8_t> picture(720 * 576 * 4);
      uint32_t bufferSize = static_cast<uint32_t>(picture.size());
      uint32_t format = TAV_PIXEL_BGRA32;
      uint32_t info = 0;
      ASSERT_EQ(engine->DecodeFrame(frames[n].data(), picture.data(), &c.frameSize, &bufferSize,
                                    &format, &info),
                0u)
          << c.name << " frame=" << n;
      EXPECT_EQ((info & TAV_DECODE_INFO_CONCEALED) != 0, c.concealed) << c.name << " frame=" << n;
      EXPECT_EQ((info & TAV_DECODE_INFO_NO_VAUX) == 0, c.vaux) << c.name << " frame=" << n;
      EXPECT_EQ(info & TAV_DECODE_INFO_WIDE, 0u) << c.name;
    }
  }
}

// The mixed file read as 625/50 throughout, as the probe of its first frame decides: the PAL
// frames decode (the first with two missing sequences, concealed); from frame 9 on the bytes
// are 525/60 frames and are refused.
TEST(EngineDamagedFrameTest, MixedSystemFileDecodesItsOwnSystemOnly) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::Sample("qtavplayer_1.dv"), kDvFrameSize625);
  ASSERT_EQ(frames.size(), 17u);
  const uint32_t frameSize = kDvFrameSize625;
  for (size_t n = 0; n < frames.size(); ++n) {
    std::vector<uint8_t> picture(720 * 576 * 3 / 2);
    uint32_t bufferSize = static_cast<uint32_t>(picture.size());
    uint32_t format = TAV_PIXEL_I420;
    uint32_t info = 0;
    const uint32_t code = engine->DecodeFrame(frames[n].data(), picture.data(), &frameSize,
                                              &bufferSize, &format, &info);
    if (n < 9) {
      EXPECT_EQ(code, 0u) << "frame=" << n;
      if (n == 0) {
        EXPECT_NE(info & TAV_DECODE_INFO_CONCEALED, 0u);
      }
    } else {
      EXPECT_TRUE(code == TAV_E_ENGINE_SYSTEM_MISMATCH || code == TAV_E_ENGINE_NOT_DV)
          << "frame=" << n << " code=" << std::hex << code;
    }
  }
}

TEST(EngineDamagedFrameTest, QueryFrameChecksSystemAndOptionallyDecoding) {
  auto engine = MakeEngine();
  const auto ntsc = Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525);
  const auto pal = Frames(testpaths::TestData("pal_48k.dv"), kDvFrameSize625);
  ASSERT_FALSE(ntsc.empty());
  ASSERT_FALSE(pal.empty());
  std::vector<uint8_t> ntscPadded = ntsc[0];
  ntscPadded.insert(ntscPadded.end(), ntsc[1].begin(), ntsc[1].begin() + 24000);
  const std::vector<uint8_t> zeros(kDvFrameSize625, 0);
  struct Case {
    const char* what;
    const uint8_t* frame;
    uint32_t a;
    uint32_t is625;
    uint32_t expected;
  };
  const Case cases[] = {
      {"525 frame, 525 stream", ntsc[0].data(), 0, 0, 0},
      {"525 frame, 525 stream, must decode", ntsc[0].data(), 1, 0, 0},
      {"625 frame, 625 stream, must decode", pal[0].data(), 7, 1, 0},
      {"525 frame read as 625", ntscPadded.data(), 1, 1, TAV_E_ENGINE_SYSTEM_MISMATCH},
      {"625 frame read as 525", pal[0].data(), 0, 0, TAV_E_ENGINE_SYSTEM_MISMATCH},
      {"no DV", zeros.data(), 0, 1, TAV_E_ENGINE_NOT_DV},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine->QueryFrame(c.frame, c.a, 0, c.is625), c.expected) << c.what;
  }
}

}  // namespace
