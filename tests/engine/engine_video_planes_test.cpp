// Our DV decoder's planes against libavcodec's decode of the same files (ffmpeg's rawvideo
// output in the stream's own chroma layout): both inverse DCTs are within IEEE 1180 of the exact
// transform, so the pictures may differ a little, never by more than 2 per sample and 0.25 on
// average. Damaged samples are compared outside the macroblocks our decoder conceals.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_planes.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

struct PlaneCase {
  const char* name;
  bool real;           // tests/data/real, else made by the test set-up
  bool damaged;        // compare outside the macroblocks we conceal
  size_t frames = 40;  // qtavplayer_1.dv turns to 525/60 frames after its ninth
  // The head-clog frame is noise read as valid codes where neither decoder can see damage; the
  // two readings of that noise differ in about a tenth of the macroblocks, by any amount.
  bool noiseRead = false;
};

// Every made clip of both systems and every real sample.
const PlaneCase kCases[] = {
    {"ntsc_48k.dv", false, false},
    {"pal_48k.dv", false, false},
    {"ntsc_wide.dv", false, false},
    {"pal_wide.dv", false, false},
    {"film24_ref.dv", false, false},
    {"scene_cuts.dv", false, false},
    {"scene_cuts_pal.dv", false, false},
    {"dvcpro_pal.dv", false, false},
    {"noise_ntsc.dv", false, false},
    {"noise_pal.dv", false, false},
    {"interlaced_ntsc.dv", false, false},
    {"interlaced_pal.dv", false, false},
    {"pattern_pal.dv", false, false},
    {"pattern_ntsc.dv", false, false},
    {"jj_dv-toolbox_sony_good_quality.dv", true, false},
    {"jj_video-tools_sony_perfect.dv", true, false},
    {"jj_video-tools_sony_drop_frame.dv", true, true},
    {"jj_video-tools_sony_head_clog.dv", true, true, 40, true},
    {"jj_video-tools_sony_subcode_errors.dv", true, true},
    {"mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", true, true},
    {"damaged/video_bit_flips.dv", false, true},
    {"damaged/zeroed_frames.dv", false, true},
    {"qtavplayer_1.dv", true, true, 9},
    {"qtavplayer_shots0000.dv", true, false},
    // 50 Mb/s 4:2:2, two DIF channels.
    {"dv50_525_audio.dv", false, false},
    {"dv50_625_audio.dv", false, false},
};

// Marks the samples of the macroblock at p (luma and chroma, chroma planes cw wide).
void MaskMacroblock(const dvvideo::MacroblockPlace& p, uint32_t cw, std::vector<uint8_t>* yMask,
                    std::vector<uint8_t>* cMask) {
  using dvvideo::MacroblockShape;
  const bool wide = p.shape == MacroblockShape::kWide;
  const uint32_t w = wide ? 32 : 16, h = wide ? 8 : 16;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) (*yMask)[(p.y + y) * 720 + p.x + x] = 1;
  }
  uint32_t cx = p.x / 4, cy = p.y, ch = h, cwid = 8;
  if (p.shape == MacroblockShape::kSquare) cx = p.x / 2, cy = p.y / 2, ch = 8;
  if (p.shape == MacroblockShape::kEdge) cwid = 4;
  for (uint32_t y = 0; y < ch; ++y) {
    for (uint32_t x = 0; x < cwid; ++x) (*cMask)[(cy + y) * cw + cx + x] = 1;
  }
}

// Marks the samples of every concealed macroblock (luma and chroma) in per-plane masks.
void MaskConcealed(const std::vector<uint8_t>& map, bool is625, dvvideo::DvChroma chroma,
                   std::vector<uint8_t>* yMask, std::vector<uint8_t>* cMask) {
  const uint32_t cw = dvvideo::ChromaWidth(chroma);
  for (uint32_t s = 0; s < dvdif::Sequences(is625); ++s) {
    for (uint32_t k = 0; k < dvvideo::kSegmentsPerSequence; ++k) {
      for (uint32_t j = 0; j < dvvideo::kMacroblocksPerSegment; ++j) {
        if (map[s * 135 + k * 5 + j] == 0) continue;
        MaskMacroblock(dvvideo::PlaceMacroblock(chroma, is625, s, k, j), cw, yMask, cMask);
      }
    }
  }
}

class VideoPlanesTest : public ::testing::TestWithParam<PlaneCase> {};

TEST_P(VideoPlanesTest, PlanesMatchLibavcodec) {
  const PlaneCase& c = GetParam();
  const std::string path = c.real ? testpaths::Sample(c.name) : testpaths::TestData(c.name);
  const std::vector<uint8_t> head = testpaths::ReadAll(path);
  ASSERT_GT(head.size(), 4u) << path;
  const dvdif::System system = dvcheck::SystemOf(head.data(), head.size());
  const bool is625 = system.is625;
  const auto frames = enginetest::Frames(path, dvdif::FrameSize(system), c.frames);
  ASSERT_FALSE(frames.empty());
  const dvvideo::DvChroma chroma = dvvideo::ChromaOf(frames[0].data(), system);
  const uint32_t height = is625 ? 576 : 480;
  const uint32_t cw = dvvideo::ChromaWidth(chroma);
  const uint32_t chh = dvvideo::ChromaHeight(chroma, height);
  const size_t ySize = 720u * height, cSize = static_cast<size_t>(cw) * chh;
  const std::vector<uint8_t> reference =
      ffref::DecodeVideo(path,
                         chroma == dvvideo::DvChroma::k411   ? "yuv411p"
                         : chroma == dvvideo::DvChroma::k422 ? "yuv422p"
                                                             : "yuv420p",
                         "-frames:v " + std::to_string(frames.size()));
  ASSERT_EQ(reference.size(), frames.size() * (ySize + 2 * cSize)) << path;

  dvvideo::CDvPictureDecoder decoder(1);
  std::vector<uint8_t> ours(ySize + 2 * cSize);
  std::vector<uint8_t> map(dvvideo::MacroblockCount(system));
  int maxDiff = 0;
  double sum = 0;
  size_t count = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const dvvideo::DvPlaneTargets t{ours.data(), ours.data() + ySize, ours.data() + ySize + cSize,
                                    720, cw};
    decoder.Decode(frames[f].data(), system, t, map.data());
    std::vector<uint8_t> yMask(ySize, 0), cMask(cSize, 0);
    if (c.damaged) MaskConcealed(map, is625, chroma, &yMask, &cMask);
    const uint8_t* ref = reference.data() + f * ours.size();
    for (size_t i = 0; i < ours.size(); ++i) {
      const bool masked = i < ySize ? yMask[i] != 0 : cMask[(i - ySize) % cSize] != 0;
      if (masked) continue;
      const int d = std::abs(static_cast<int>(ours[i]) - static_cast<int>(ref[i]));
      if (d > maxDiff) maxDiff = d;
      sum += d;
      ++count;
    }
  }
  const double mean = sum / static_cast<double>(count);
  if (c.noiseRead) {
    EXPECT_LE(mean, 1.0) << path;
  } else {
    EXPECT_LE(maxDiff, 2) << path;
    EXPECT_LE(mean, 0.25) << path;
  }
  std::printf("%s: max %d mean %.4f over %zu frames\n", c.name, maxDiff, mean, frames.size());
}

INSTANTIATE_TEST_SUITE_P(MadeAndReal, VideoPlanesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PlaneCase>& param) {
                           std::string n = param.param.name;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

}  // namespace
