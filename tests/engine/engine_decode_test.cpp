// DecodeFrame of the real engine against ffmpeg's decoding and conversion of the same files, and
// its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/conversion_reference.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

const uint32_t kFormats[] = {TAV_PIXEL_BGR24, TAV_PIXEL_RGB24, TAV_PIXEL_BGRA32, TAV_PIXEL_RGBA32,
                             TAV_PIXEL_YUY2,  TAV_PIXEL_UYVY,  TAV_PIXEL_I420,   TAV_PIXEL_YV12};

struct FileCase {
  const char* name;
  uint32_t frameSize;
  uint32_t width, height;
  bool chroma420;  // 4:2:0 in the stream (625/50 IEC)
  uint32_t info;   // the clip's decode flags
};

const FileCase kFiles[] = {
    {"ntsc_48k.dv", kDvFrameSize525, 720, 480, false, 0},
    {"pal_48k.dv", kDvFrameSize625, 720, 576, true, 0},
    // 4:2:2, two DIF channels.
    {"dv50_525_audio.dv", 2 * kDvFrameSize525, 720, 480, false, 0},
    {"dv50_625_audio.dv", 2 * kDvFrameSize625, 720, 576, false, TAV_DECODE_INFO_WIDE},
    // 4:2:2, four DIF channels, 16:9 pictures wider than the conversions' lines.
    {"dv100_1080_60.dv", 4 * kDvFrameSize525, 1280, 1080, false, TAV_DECODE_INFO_WIDE},
    {"dv100_1080_50.dv", 4 * kDvFrameSize625, 1440, 1080, false, TAV_DECODE_INFO_WIDE},
    // 4:2:2, two DIF channels, progressive: I420 chroma from neighbouring lines of the picture.
    {"dv100_720p.dv", 2 * kDvFrameSize525, 960, 720, false, TAV_DECODE_INFO_WIDE},
    {"dv100_720p50.dv", 2 * kDvFrameSize625, 960, 720, false, TAV_DECODE_INFO_WIDE},
};

// Every format of every file against ffmpeg's decoding of it, converted by ffmpeg with DV's
// chroma positions (and the BT.709 matrix for 100 Mb/s pictures): within 5 and 0.5 on average;
// I420/YV12 of 625/50 (4:2:0 in the stream) are our decoder's planes, within 1 of libavcodec's.
TEST(EngineDecodeTest, MatchesFfmpegInEveryFormat) {
  auto engine = MakeEngine();
  ASSERT_NE(engine, nullptr);
  constexpr size_t kFramesChecked = 2;
  for (const FileCase& file : kFiles) {
    const std::string path = testpaths::TestData(file.name);
    const auto frames = Frames(path, file.frameSize);
    ASSERT_GE(frames.size(), kFramesChecked) << path;
    // Formats of one ffmpeg target (the RGB orders, YUY2 and UYVY, I420 and YV12) follow each
    // other: each target is made once.
    std::string loaded;
    std::vector<uint8_t> reference;
    for (const uint32_t format : kFormats) {
      const uint32_t pictureSize = convref::PictureBytes(format, file.width, file.height);
      const bool native = file.chroma420 && (format == TAV_PIXEL_I420 || format == TAV_PIXEL_YV12);
      const std::string target = convref::TargetOf(format);
      if (target != loaded) {
        reference =
            native
                ? ffref::DecodeVideo(path, "yuv420p", "-frames:v " + std::to_string(kFramesChecked))
                : convref::ConvertedByFfmpeg(path, kFramesChecked, target, file.chroma420,
                                             file.height > 576, file.height == 720);
        loaded = target;
      }
      ASSERT_EQ(reference.size() % kFramesChecked, 0u) << file.name << " " << target;
      const size_t referenceBytes = reference.size() / kFramesChecked;
      ASSERT_GT(referenceBytes, 0u) << file.name << " " << target;
      for (size_t n = 0; n < kFramesChecked; ++n) {
        const std::vector<uint8_t> expected = convref::InFormat(
            format, reference.data() + n * referenceBytes, file.width, file.height);
        std::vector<uint8_t> picture(pictureSize + 16, 0xEE);
        uint32_t bufferSize = static_cast<uint32_t>(picture.size());
        uint32_t code = format;
        uint32_t info = 0xFFFFFFFF;
        ASSERT_EQ(engine->DecodeFrame(frames[n].data(), picture.data(), &file.frameSize,
                                      &bufferSize, &code, &info),
                  0u)
            << file.name << " format=" << format << " frame=" << n;
        EXPECT_EQ(bufferSize, pictureSize);
        EXPECT_EQ(info, file.info) << "clean ffmpeg clip, with VAUX";
        for (size_t i = pictureSize; i < picture.size(); ++i) {
          ASSERT_EQ(picture[i], 0xEE) << "wrote past the picture at " << i;
        }
        const convref::Difference d =
            convref::Compare(picture.data(), expected.data(), pictureSize);
        EXPECT_LE(d.worst, native ? 1 : 5)
            << file.name << " format=" << format << " frame=" << n << " byte=" << d.worstAt;
        EXPECT_LE(d.mean, 0.5) << file.name << " format=" << format << " frame=" << n;
      }
    }
  }
}

TEST(EngineDecodeTest, RefusesBadRequestsWithoutWriting) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525);
  ASSERT_FALSE(frames.empty());
  const uint8_t* frame = frames[0].data();
  const uint32_t frameSize = kDvFrameSize525;
  const uint32_t bgraSize = 720 * 480 * 4;
  std::vector<uint8_t> picture(bgraSize, 0xEE);

  struct Case {
    const char* what;
    uint32_t format;
    uint32_t bufferSize;
    bool nullDest;
    uint32_t frameSize;
    uint32_t expected;
  };
  const Case cases[] = {
      {"buffer one byte short", TAV_PIXEL_BGRA32, bgraSize - 1, false, frameSize,
       TAV_E_ENGINE_BUFFER},
      {"null buffer", TAV_PIXEL_BGRA32, bgraSize, true, frameSize, TAV_E_ENGINE_BUFFER},
      {"I420 buffer short", TAV_PIXEL_I420, 720 * 480 * 3 / 2 - 1, false, frameSize,
       TAV_E_ENGINE_BUFFER},
      {"format 0", 0, bgraSize, false, frameSize, TAV_E_ENGINE_PIXEL_FORMAT},
      {"format 10", 10, bgraSize, false, frameSize, TAV_E_ENGINE_PIXEL_FORMAT},
      {"no system's frame size", TAV_PIXEL_BGRA32, bgraSize, false, 200000,
       TAV_E_ENGINE_UNSUPPORTED},
      {"25 Mb/s frame called 50 Mb/s", TAV_PIXEL_BGRA32, bgraSize, false, 240000,
       TAV_E_ENGINE_SYSTEM_MISMATCH},
      {"525 frame called 625", TAV_PIXEL_BGRA32, bgraSize, false, kDvFrameSize625,
       TAV_E_ENGINE_SYSTEM_MISMATCH},
  };
  std::vector<uint8_t> padded(frames[0]);
  padded.resize(240000, 0);  // room for the readings of the mismatch cases
  // The mismatch case needs 144000 readable bytes whose IDs look like DV: the next frame.
  std::copy(frames[1].begin(), frames[1].end(), padded.begin() + kDvFrameSize525);
  for (const Case& c : cases) {
    uint32_t bufferSize = c.bufferSize;
    uint32_t format = c.format;
    uint32_t info = 0x5A5A;
    EXPECT_EQ(engine->DecodeFrame(padded.data(), c.nullDest ? nullptr : picture.data(),
                                  &c.frameSize, &bufferSize, &format, &info),
              c.expected)
        << c.what;
    EXPECT_EQ(bufferSize, c.bufferSize) << c.what;
    EXPECT_EQ(info, 0x5A5Au) << c.what;
  }
  for (uint8_t byte : picture) ASSERT_EQ(byte, 0xEE) << "a refused request wrote the buffer";

  // A 525/60 frame whose header says 625/50 and which has no VAUX pack, in exactly its 120000
  // bytes: decoded as its size's system or refused, and (as the sanitizers see) read no further
  // than its bytes while the engine looks for a source pack in every sequence.
  std::vector<uint8_t> says625(frames[0]);
  says625[3] = static_cast<uint8_t>(says625[3] | 0x80);
  for (uint32_t s = 0; s < 10; ++s) {
    for (uint32_t v = 0; v < 3; ++v) {
      std::fill_n(says625.begin() + s * 12000 + (3 + v) * 80 + 3, 75, uint8_t{0xFF});
    }
  }
  uint32_t bufferSize = bgraSize, format = TAV_PIXEL_BGRA32;
  const uint32_t code = engine->DecodeFrame(says625.data(), picture.data(), &frameSize, &bufferSize,
                                            &format, nullptr);
  EXPECT_TRUE(code == 0 || code == TAV_E_ENGINE_SYSTEM_MISMATCH) << std::hex << code;
  (void)frame;
}

// Format 7 only validates: null destination and size, the frame's flags, and a code for bytes
// that are no DV frame.
TEST(EngineDecodeTest, RawFormatValidatesOnly) {
  auto engine = MakeEngine();
  const auto frames = Frames(testpaths::TestData("pal_48k.dv"), kDvFrameSize625);
  ASSERT_FALSE(frames.empty());
  const uint32_t frameSize = kDvFrameSize625;
  uint32_t format = TAV_PIXEL_RAW_DV;
  uint32_t info = 0xFFFF;
  EXPECT_EQ(engine->DecodeFrame(frames[0].data(), nullptr, &frameSize, nullptr, &format, &info),
            0u);
  EXPECT_EQ(info, 0u);
  const std::vector<uint8_t> zeros(kDvFrameSize625, 0);
  EXPECT_EQ(engine->DecodeFrame(zeros.data(), nullptr, &frameSize, nullptr, &format, nullptr),
            TAV_E_ENGINE_NOT_DV);
  std::vector<uint8_t> noise(kDvFrameSize625);
  uint32_t seed = 12345;
  for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  EXPECT_EQ(engine->DecodeFrame(noise.data(), nullptr, &frameSize, nullptr, &format, nullptr),
            TAV_E_ENGINE_NOT_DV);
}

}  // namespace
