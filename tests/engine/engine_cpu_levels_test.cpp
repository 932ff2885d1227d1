// The whole engine at every instruction-set level this machine has: the transforms and the
// conversions of each level must give exactly the scalar level's bytes, for both systems, 4:1:1,
// 4:2:0 and 4:2:2 streams, damaged frames and every pixel format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dv_cpu.h"
#include "engine/dv_pixel_convert.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/cpu_levels.h"
#include "tests/engine/engine_test_util.h"

namespace {

using dvvideo::CpuLevel;
using enginetest::CpuLevelCap;
using enginetest::MachineLevels;
using enginetest::Name;

// Every format's bytes of the first frames of a file, decoded at the current level.
std::vector<std::vector<uint8_t>> DecodeAll(const std::string& path, uint32_t frameSize) {
  constexpr size_t kFrames = 6;
  const uint32_t kFormats[] = {TAV_PIXEL_BGR24, TAV_PIXEL_RGB24, TAV_PIXEL_BGRA32, TAV_PIXEL_RGBA32,
                               TAV_PIXEL_YUY2,  TAV_PIXEL_UYVY,  TAV_PIXEL_I420,   TAV_PIXEL_YV12};
  auto engine = enginetest::MakeEngine();
  std::vector<std::vector<uint8_t>> out;
  for (const auto& frame : enginetest::Frames(path, frameSize, kFrames)) {
    for (uint32_t format : kFormats) {
      // Room for BGRA: 1080-line frames are four DIF channels.
      const bool hd = frameSize >= 4 * kDvFrameSize525;
      std::vector<uint8_t> picture(hd ? 1440 * 1080 * 4 : 720 * 576 * 4);
      uint32_t size = static_cast<uint32_t>(picture.size());
      uint32_t info = 0;
      const uint32_t code = engine->DecodeFrameWithHistory(frame.data(), nullptr, picture.data(),
                                                           &frameSize, &size, &format, &info);
      picture.resize(code == 0 || code == TAV_W_ENGINE_VIDEO_CONCEALED ? size : 0);
      picture.push_back(static_cast<uint8_t>(code));
      out.push_back(std::move(picture));
    }
  }
  return out;
}

TEST(CpuLevelsTest, EveryLevelDecodesTheScalarPictures) {
  struct File {
    std::string path;
    uint32_t frameSize;
  };
  const File kFiles[] = {
      {testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525},
      {testpaths::TestData("pal_48k.dv"), kDvFrameSize625},  // 4:2:0
      {testpaths::TestData("dvcpro_pal.dv"), kDvFrameSize625},
      {testpaths::TestData("dv50_525_audio.dv"), 2 * kDvFrameSize525},  // 4:2:2
      {testpaths::TestData("dv100_1080_50.dv"), 4 * kDvFrameSize625},   // 1440 wide, BT.709
      {testpaths::TestData("damaged/video_bit_flips.dv"), kDvFrameSize525},
      {testpaths::Sample("jj_video-tools_sony_head_clog.dv"), kDvFrameSize525},
  };
  const std::vector<CpuLevel> levels = MachineLevels();
  for (const File& file : kFiles) {
    SCOPED_TRACE(file.path);
    std::vector<std::vector<uint8_t>> reference;
    {
      CpuLevelCap cap(CpuLevel::kScalar);
      ASSERT_EQ(dvvideo::ActiveCpuLevel(), CpuLevel::kScalar);
      reference = DecodeAll(file.path, file.frameSize);
    }
    ASSERT_FALSE(reference.empty());
    for (CpuLevel level : levels) {
      SCOPED_TRACE(Name(level));
      CpuLevelCap cap(level);
      ASSERT_EQ(dvvideo::ActiveCpuLevel(), level);
      const auto pictures = DecodeAll(file.path, file.frameSize);
      ASSERT_EQ(pictures.size(), reference.size());
      for (size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(pictures[i] == reference[i]) << i;
    }
  }
}

}  // namespace
