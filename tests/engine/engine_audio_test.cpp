// The engine's audio against ffmpeg: stream description, per-frame sample counts and samples of
// the ffmpeg-made 48 kHz clips and of the real camcorder frames (32 kHz 12-bit, damaged audio,
// frames without packs).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/dv_audio.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_engine.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;
using enginetest::MakeEngine;

// ffmpeg's audio packets of one stream: one per DV frame that carries audio, its size in bytes
// being count x channels x 2.
std::vector<uint32_t> FfmpegPacketSizes(const std::string& path, int stream) {
  const std::vector<uint8_t> text =
      ffref::Capture("ffprobe -v error -select_streams a:" + std::to_string(stream) +
                     " -show_entries packet=size -of csv=p=0 " + ffref::Quote(path));
  std::vector<uint32_t> sizes;
  std::string line;
  for (uint8_t c : text) {
    if (c == '\n') {
      if (!line.empty()) sizes.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  return sizes;
}

// Frames of a file that may mix both systems: each frame's size follows its header's DSF bit.
std::vector<std::vector<uint8_t>> MixedFrames(const std::string& path) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const size_t size = (bytes[at + 3] & 0x80) ? kDvFrameSize625 : kDvFrameSize525;
    if (at + size > bytes.size()) break;
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  }
  return frames;
}

struct Decoded {
  std::vector<uint8_t> samples;  // stream's samples of every frame that gave any, s16le
  std::vector<uint32_t> counts;  // per frame that gave samples
  std::vector<uint32_t> codes;   // GetAudioSamples' code per frame
};

Decoded DecodeAll(ITavDvEngine* engine, const std::vector<std::vector<uint8_t>>& frames,
                  uint32_t stream) {
  Decoded d;
  std::vector<uint8_t> dest(kDvMaxSamplesPerFrame * 2 * 2);
  for (const std::vector<uint8_t>& frame : frames) {
    const uint32_t is625 = frame.size() == kDvFrameSize625 ? 1u : 0u;
    uint32_t count = 0;
    const uint32_t code =
        engine->GetAudioSamples(frame.data(), dest.data(), &count, is625, stream, 2, 0);
    d.codes.push_back(code);
    if ((code & 0x80000000u) != 0) continue;
    d.counts.push_back(count);
    d.samples.insert(d.samples.end(), dest.begin(), dest.begin() + count * 4);
  }
  return d;
}

// Where ffmpeg's decoding of the file is the reference sample for sample: the 48 kHz clips
// ffmpeg made and the undamaged real 32 kHz 12-bit frames.
struct ReferenceCase {
  const char* name;
  bool sample;  // a real sample rather than a made clip
  uint32_t sampleRate;
  uint32_t bits;
};

class EngineAudioReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(EngineAudioReferenceTest, SamplesAndCountsEqualFfmpeg) {
  const ReferenceCase& c = GetParam();
  const std::string path = c.sample ? testpaths::Sample(c.name) : testpaths::TestData(c.name);
  ASSERT_TRUE(testpaths::Exists(path)) << path;
  auto engine = MakeEngine();
  ASSERT_NE(engine, nullptr);
  const auto frames = MixedFrames(path);
  ASSERT_FALSE(frames.empty());

  TAV_DV_STREAM_PARAM param{};
  ASSERT_EQ(engine->GetStreamParam(enginetest::ProbeBuffer(frames[0]).data(), &param), 0u);
  ASSERT_EQ(param.audioStreamCount, 1u);
  EXPECT_EQ(param.audio[0].sampleRate, c.sampleRate);
  EXPECT_EQ(param.audio[0].audioAttr1, c.bits);
  EXPECT_EQ(param.audio[0].channels, 2u);

  const Decoded ours = DecodeAll(engine.get(), frames, 0);
  for (size_t n = 0; n < ours.codes.size(); ++n) EXPECT_EQ(ours.codes[n], 0u) << "frame=" << n;
  const std::vector<uint32_t> packets = FfmpegPacketSizes(path, 0);
  ASSERT_EQ(ours.counts.size(), packets.size());
  for (size_t n = 0; n < packets.size(); ++n) {
    EXPECT_EQ(ours.counts[n] * 4, packets[n]) << "frame=" << n;
    const uint32_t is625 = frames[n].size() == kDvFrameSize625 ? 1u : 0u;
    uint32_t count = 0;
    EXPECT_EQ(engine->GetAudioSampleCount(frames[n].data(), &count, is625, 0, 2, c.sampleRate), 0u);
    EXPECT_EQ(count, ours.counts[n]) << "frame=" << n;
  }
  const std::vector<uint8_t> reference = ffref::DecodeAudio(path);
  ASSERT_EQ(ours.samples.size(), reference.size());
  EXPECT_TRUE(ours.samples == reference);
}

INSTANTIATE_TEST_SUITE_P(
    Files, EngineAudioReferenceTest,
    ::testing::Values(ReferenceCase{"ntsc_48k.dv", false, 48000, 16},
                      ReferenceCase{"pal_48k.dv", false, 48000, 16},
                      ReferenceCase{"jj_dv-toolbox_sony_good_quality.dv", true, 32000, 12},
                      ReferenceCase{"jj_video-tools_sony_subcode_errors.dv", true, 32000, 12}),
    [](const ::testing::TestParamInfo<ReferenceCase>& param) {
      std::string name = param.param.name;
      name = name.substr(0, name.find('.'));
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
