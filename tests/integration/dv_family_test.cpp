// The wider members of the DV family end to end through the real engine, one table of systems:
// what the probe reports, pictures against libavcodec's planes, raw frames, every audio pair
// against ffmpeg's PCM of that stream, and a scene run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

struct SystemCase {
  const char* name;
  uint32_t frameSize;
  uint32_t width, height;
  uint32_t displayWidth;
  uint32_t rateNum, rateDen;
  uint32_t is625;
  uint32_t aspect;
  uint32_t audioStreams;
};

const SystemCase kSystems[] = {
    {"dv50_525_audio.dv", 240000, 720, 480, 720, 30000, 1001, 0, TAV_VIDEO_ASPECT_4_3, 2},
    {"dv50_625_audio.dv", 288000, 720, 576, 720, 25, 1, 1, TAV_VIDEO_ASPECT_16_9, 2},
    // 100 Mb/s 1080-line: four DIF channels, a pair in each.
    {"dv100_1080_60.dv", 480000, 1280, 1080, 1920, 30000, 1001, 0, TAV_VIDEO_ASPECT_16_9, 4},
    {"dv100_1080_50.dv", 576000, 1440, 1080, 1920, 25, 1, 1, TAV_VIDEO_ASPECT_16_9, 4},
    // 100 Mb/s 720-line: two DIF channels, progressive frames twice as often; ffmpeg writes no
    // audio into them.
    {"dv100_720p.dv", 240000, 960, 720, 1280, 60000, 1001, 0, TAV_VIDEO_ASPECT_16_9, 0},
    {"dv100_720p50.dv", 288000, 960, 720, 1280, 50, 1, 1, TAV_VIDEO_ASPECT_16_9, 0},
};

class DvFamilyTest : public ::testing::TestWithParam<SystemCase> {
 protected:
  std::string Path() const { return testpaths::TestData(GetParam().name); }
};

TEST_P(DvFamilyTest, ProbeTellsTheSystem) {
  const SystemCase& c = GetParam();
  session::Decoder dec(Path());
  ASSERT_EQ(dec.created(), TAV_OK);
  ASSERT_EQ(dec.Probe(), TAV_OK);
  const TAV_VIDEO_STREAM_INFO& v = dec.video();
  const int64_t fileSize = static_cast<int64_t>(testpaths::ReadAll(Path()).size());
  EXPECT_EQ(v.imageWidth, c.width);
  EXPECT_EQ(v.imageHeight, c.height);
  EXPECT_EQ(v.frameRateNum, c.rateNum);
  EXPECT_EQ(v.frameRateDen, c.rateDen);
  EXPECT_EQ(v.is625, c.is625);
  EXPECT_EQ(v.videoAttr1, c.aspect);
  EXPECT_EQ(v.videoAttr2, TAV_VIDEO_CHROMA_422);
  EXPECT_EQ(v.bitRate, c.frameSize * 240);
  EXPECT_EQ(v.frameCount, fileSize / c.frameSize);
  EXPECT_EQ(tav::FrameSize(v), c.frameSize);
  EXPECT_EQ(tav::PictureSize(TAV_PIXEL_RAW_DV, v), c.frameSize);
  EXPECT_EQ(tav::PictureSize(TAV_PIXEL_YUY2, v), c.width * c.height * 2);
  EXPECT_EQ(tav::PictureSize(TAV_PIXEL_I420, v), c.width * c.height * 3 / 2);
  EXPECT_EQ(tav::DisplayWidth(v), c.displayWidth);
  ASSERT_EQ(dec.info()->audioStreams.size(), c.audioStreams);
  for (const TAV_AUDIO_STREAM_INFO* a : dec.info()->audioStreams) {
    EXPECT_EQ(a->channels, 2u);
    EXPECT_EQ(a->sampleRate, 48000u);
    EXPECT_EQ(a->audioAttr1, 16u);
  }
}

// YUY2 is the 4:2:2 planes packed: within 2 of libavcodec's, 0.05 on average, frame after
// frame as read-ahead serves them (the decoder is opened with the sequential hint); raw frames
// are the file's bytes.
TEST_P(DvFamilyTest, PicturesAndRawFramesMatch) {
  const SystemCase& c = GetParam();
  session::Decoder dec(Path());
  ASSERT_EQ(dec.Probe(), TAV_OK);
  const std::vector<uint8_t> file = testpaths::ReadAll(Path());
  const std::vector<uint8_t> reference = ffref::DecodeVideo(Path(), "yuyv422");
  const size_t pictureBytes = size_t{c.width} * c.height * 2;
  const int64_t frames = dec.video().frameCount;
  ASSERT_EQ(reference.size(), static_cast<size_t>(frames) * pictureBytes);
  int worst = 0;
  double sum = 0;
  for (int64_t n = 0; n < frames; ++n) {
    const session::Picture p = dec.Frame(n, TAV_PIXEL_YUY2);
    ASSERT_EQ(p.code, TAV_OK) << n;
    ASSERT_TRUE(p.guardIntact) << n;
    const uint8_t* ref = reference.data() + static_cast<size_t>(n) * pictureBytes;
    for (size_t i = 0; i < pictureBytes; ++i) {
      const int d = std::abs(static_cast<int>(p.bytes[i]) - static_cast<int>(ref[i]));
      worst = std::max(worst, d);
      sum += d;
    }
  }
  for (int64_t n = 0; n < frames; ++n) {
    const session::Picture raw = dec.Frame(n, TAV_PIXEL_RAW_DV);
    ASSERT_EQ(raw.code, TAV_OK) << n;
    ASSERT_TRUE(std::equal(raw.bytes.begin(), raw.bytes.end(),
                           file.begin() + static_cast<std::ptrdiff_t>(n * c.frameSize)))
        << n;
  }
  const double mean = sum / (static_cast<double>(frames) * pictureBytes);
  EXPECT_LE(worst, 2);
  EXPECT_LE(mean, 0.05);
  std::printf("%s: YUY2 max %d mean %.4f\n", c.name, worst, mean);
}

// Each channel pair is a stream of its own, sample for sample ffmpeg's, in both modes.
TEST_P(DvFamilyTest, EveryAudioPairEqualsFfmpeg) {
  const SystemCase& c = GetParam();
  session::Decoder dec(Path());
  ASSERT_EQ(dec.Probe(), TAV_OK);
  for (uint32_t s = 0; s < c.audioStreams; ++s) {
    const std::vector<uint8_t> ref = ffref::DecodeAudio(Path(), static_cast<int>(s));
    const auto total = static_cast<uint32_t>(ref.size() / 4);
    ASSERT_GT(total, 3000u) << s;
    for (const uint32_t start : {0u, 1u, 1601u, total / 2}) {
      const session::Audio a = dec.Samples(start, total - start, 2, s, true);
      ASSERT_EQ(a.code, TAV_OK) << "stream " << s << " at " << start;
      ASSERT_TRUE(std::equal(a.data.begin(), a.data.end(), ref.begin() + start * 4))
          << "stream " << s << " at " << start;
    }
    // Frame mode, frame after frame.
    std::vector<uint8_t> joined;
    const int64_t num = c.rateNum, den = c.rateDen;
    for (int64_t f = 0; f < dec.video().frameCount; ++f) {
      const int64_t p = (f * den * 48000 + num - 1) / num;
      const session::Audio a = dec.Samples(p, 0, 2, s, false);
      ASSERT_EQ(a.code, TAV_OK) << "stream " << s << " frame " << f;
      joined.insert(joined.end(), a.data.begin(), a.data.end());
    }
    EXPECT_EQ(joined, ref) << "stream " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Systems, DvFamilyTest, ::testing::ValuesIn(kSystems),
                         [](const ::testing::TestParamInfo<SystemCase>& param) {
                           std::string n = param.param.name;
                           n = n.substr(0, n.find('.'));
                           return n;
                         });

// The compare measure reads 4:2:2, 1080- and 720-line macroblocks: a hard cut is found, and
// only the cut; a camera pan over one picture is no cut.
TEST(DvFamilyScenesTest, FindsTheCutsOfTheWiderSystems) {
  struct ScenesCase {
    const char* name;
    std::vector<int64_t> scenes;
  };
  const ScenesCase cases[] = {
      {"dv50_525_cut.dv", {0, 4}},      {"dv100_1080_60_cut.dv", {0, 4}},
      {"dv100_1080_50_cut.dv", {0, 4}}, {"dv100_1080_50_pan.dv", {0}},
      {"dv100_720_60_cut.dv", {0, 4}},  {"dv100_720_50_pan.dv", {0}},
  };
  for (const ScenesCase& c : cases) {
    session::Decoder dec(testpaths::TestData(c.name));
    ASSERT_EQ(dec.Probe(), TAV_OK) << c.name;
    uint32_t status = 1, start = 1;
    ASSERT_TRUE(dec.Scan(0, dec.video().frameCount - 1, 5, &status, &start)) << c.name;
    ASSERT_EQ(start, TAV_OK) << c.name;
    EXPECT_EQ(status, TAV_OK) << c.name;
    const TAV_SCENE_LIST* list = dec.get()->GetSceneList();
    std::vector<int64_t> scenes;
    for (size_t i = 0; i < list->scenes.size(); ++i) scenes.push_back(list->scenes[i]);
    EXPECT_EQ(scenes, c.scenes) << c.name;
  }
}

}  // namespace
