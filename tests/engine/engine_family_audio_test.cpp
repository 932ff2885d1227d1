// The audio of the wider members of the family through the engine: one stream per DIF channel
// (two pairs at 50 Mb/s, four in 1080-line frames), each described by its own packs and equal,
// count by count and sample by sample, to ffmpeg's stream of the same pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_family_audio.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

struct FamilyClip {
  const char* name;
  dvdif::System system;
  uint32_t pairs;
  uint32_t nominal;  // samples per channel in one frame, on average
};

// Every pair carries its own tone (the 1080-line clips' last two from a second clip).
const FamilyClip kFamilyClips[] = {
    {"dv50_525_audio.dv", {false, dvdif::Family::kDv50}, 2, 1602},
    {"dv50_625_audio.dv", {true, dvdif::Family::kDv50}, 2, 1920},
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 4, 1602},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 4, 1920},
};

// ffmpeg's packet sizes of one audio stream, one packet per frame: count x 2 channels x 2 bytes.
std::vector<uint32_t> PacketSizes(const std::string& path, uint32_t stream) {
  const std::vector<uint8_t> text = ffref::Capture(
      "ffprobe -v error -select_streams a:" + std::to_string(stream) +
      " -show_entries packet=size -of csv=p=0 " + ffref::Quote(path) + " 2>/dev/null");
  std::vector<uint32_t> sizes;
  const std::string all(text.begin(), text.end());
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at);
    const std::string line = all.substr(at, end == std::string::npos ? end : end - at);
    if (!line.empty())
      sizes.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return sizes;
}

TEST(EngineFamilyAudioTest, EveryPairEqualsFfmpegStream) {
  auto engine = enginetest::MakeEngine();
  for (const FamilyClip& c : kFamilyClips) {
    SCOPED_TRACE(c.name);
    const std::string path = testpaths::TestData(c.name);
    const auto frames = enginetest::Frames(path, dvdif::FrameSize(c.system));
    ASSERT_FALSE(frames.empty());
    const uint32_t word = dvdif::WordOf(c.system);

    TAV_DV_STREAM_PARAM param{};
    EXPECT_TRUE(dvaudio::DescribeStreams(frames[0].data(), c.system, &param));
    ASSERT_EQ(param.audioStreamCount, c.pairs);
    std::vector<std::vector<uint8_t>> streams;
    for (uint32_t s = 0; s < c.pairs; ++s) {
      SCOPED_TRACE("stream " + std::to_string(s));
      const TAV_DV_AUDIO_PARAM& a = param.audio[s];
      EXPECT_EQ(a.channels, 2u);
      EXPECT_EQ(a.sampleRate, 48000u);
      EXPECT_EQ(a.audioAttr1, 16u);
      EXPECT_EQ(a.audioAttr2, static_cast<uint32_t>(TAV_AUDIO_UNLOCKED));  // as ffmpeg writes
      EXPECT_EQ(a.samplesPerFrame, c.nominal);
      EXPECT_EQ(a.channelLayout, static_cast<uint32_t>(TAV_CHANNEL_LAYOUT_STEREO));

      const std::vector<uint32_t> packets = PacketSizes(path, s);
      ASSERT_EQ(packets.size(), frames.size());
      std::vector<uint8_t> ours;
      std::vector<uint8_t> dest(kDvMaxSamplesPerFrame * 4);
      for (size_t n = 0; n < frames.size(); ++n) {
        uint32_t counted = 0;
        uint32_t count = 0;
        EXPECT_EQ(engine->GetAudioSampleCount(frames[n].data(), &counted, word, s, 2, 48000), 0u);
        ASSERT_EQ(engine->GetAudioSamples(frames[n].data(), dest.data(), &count, word, s, 2, 0),
                  0u);
        EXPECT_EQ(count, counted) << "frame " << n;
        EXPECT_EQ(count * 4, packets[n]) << "frame " << n;
        ours.insert(ours.end(), dest.begin(), dest.begin() + count * 4);
      }
      const std::vector<uint8_t> reference = ffref::DecodeAudio(path, static_cast<int>(s));
      ASSERT_EQ(ours.size(), reference.size());
      EXPECT_TRUE(ours == reference);
      for (const std::vector<uint8_t>& earlier : streams) EXPECT_FALSE(earlier == ours);
      streams.push_back(ours);
    }
    uint32_t count = 7;
    EXPECT_EQ(engine->GetAudioSampleCount(frames[0].data(), &count, word, c.pairs, 2, 0),
              static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO));
    EXPECT_EQ(count, 0u);
  }
}

// Each pair's lock mode is read from its own DIF channel's packs: a 1080-line frame whose one
// pair says locked (LF 0) reports that stream alone as locked.
TEST(EngineFamilyAudioTest, EachPairReportsItsOwnLockMode) {
  const dvdif::System system{false, dvdif::Family::kHd1080};
  const auto frames =
      enginetest::Frames(testpaths::TestData("dv100_1080_60.dv"), dvdif::FrameSize(system), 1);
  ASSERT_EQ(frames.size(), 1u);
  for (uint32_t locked = 0; locked < 4; ++locked) {
    std::vector<uint8_t> frame = frames[0];
    uint8_t* channel = frame.data() + size_t{locked} * dvdif::ChannelSize(system);
    for (uint32_t s = 0; s < dvdif::Sequences(system.is625); ++s) {
      for (uint32_t b = 0; b < dvdif::kAudioBlocksPerSequence; ++b) {
        uint8_t* pack =
            channel + s * dvdif::kSequenceSize + dvdif::AudioBlockIndex(b) * dvdif::kBlockSize + 3;
        if (pack[0] == 0x50) pack[1] = static_cast<uint8_t>(pack[1] & 0x7F);
      }
    }
    TAV_DV_STREAM_PARAM param{};
    ASSERT_TRUE(dvaudio::DescribeStreams(frame.data(), system, &param));
    ASSERT_EQ(param.audioStreamCount, 4u);
    for (uint32_t p = 0; p < 4; ++p) {
      EXPECT_EQ(param.audio[p].audioAttr2,
                static_cast<uint32_t>(p == locked ? TAV_AUDIO_LOCKED : TAV_AUDIO_UNLOCKED))
          << "locked pair " << locked << ", stream " << p;
    }
  }
}

}  // namespace
