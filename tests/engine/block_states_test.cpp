// ReadTavDvBlockStates, which the merge of several captures chooses blocks by: on real
// camcorder frames with subcode dropouts and a clogged head, and on made frames whose audio
// carries error codes at known samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/tavdv_metadata.h"
#include "platform/tav_dv_blocks.h"
#include "tests/support/dv_fixture_writer.h"
#include "tests/support/test_paths.h"

namespace {

struct Tally {
  uint32_t intact[kTavBlockKinds] = {};
  uint32_t all[kTavBlockKinds] = {};
};

Tally Count(const std::vector<uint8_t>& frame, bool is625, std::vector<TavDvBlockState>* out) {
  std::vector<TavDvBlockState> states(kTavDvMaxBlocks);
  ReadTavDvBlockStates(frame.data(), is625, states.data());
  Tally tally;
  for (uint32_t b = 0; b < (is625 ? 1800u : 1500u); ++b) {
    ++tally.all[states[b].kind];
    tally.intact[states[b].kind] += states[b].intact;
  }
  if (out != nullptr) *out = states;
  return tally;
}

// Real frames: video blocks not intact are exactly those `check` counts as errors or
// concealed; subcode blocks lose their state with any unreadable sync block.
TEST(BlockStatesTest, RealFrames) {
  struct Case {
    const char* file;
    uint32_t intactSubcode;  // of 20
    uint32_t intactAudio;    // of 90
  };
  const Case cases[] = {
      {"jj_video-tools_sony_perfect.dv", 20, 90},
      {"jj_video-tools_sony_subcode_errors.dv", 9, 90},  // 11 blocks with sync blocks of 0xFF
      // One head clogged: its tracks lose subcode and audio (error codes) as well.
      {"jj_video-tools_sony_head_clog.dv", 5, 63},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame = testpaths::ReadAll(testpaths::Sample(c.file));
    ASSERT_EQ(frame.size(), 120000u) << c.file;
    const Tally tally = Count(frame, false, nullptr);
    tavdv_frame_metadata meta;
    ASSERT_EQ(tavdv_read_frame_metadata(frame.data(), frame.size(), &meta), TAVDV_METADATA_OK);
    EXPECT_EQ(tally.all[kTavBlockVideo], 1350u);
    EXPECT_EQ(tally.all[kTavBlockVideo] - tally.intact[kTavBlockVideo],
              meta.error_video_blocks + meta.concealed_video_blocks)
        << c.file;
    EXPECT_EQ(tally.intact[kTavBlockSubcode], c.intactSubcode) << c.file;
    EXPECT_EQ(tally.intact[kTavBlockHeader], 10u) << c.file;
    EXPECT_EQ(tally.intact[kTavBlockVaux], 30u) << c.file;
    EXPECT_EQ(tally.intact[kTavBlockAudio], c.intactAudio) << c.file;
    EXPECT_EQ(c.intactAudio == 90, meta.audio_error_samples[0] + meta.audio_error_samples[1] == 0);
  }
}

// An error code marks the one audio block that holds the sample, for 16- and 12-bit audio, and
// only when the sample is one the frame carries.
TEST(BlockStatesTest, AudioErrorCodes) {
  struct Case {
    uint32_t bits;
    uint32_t channel;
    uint32_t sample;
    bool marks;
  };
  const Case cases[] = {
      {16, 0, 0, true},   {16, 1, 777, true},  {16, 0, 1610, false},  // past 1601 samples
      {12, 0, 500, true}, {12, 3, 1000, true}, {12, 2, 1070, false},  // past 1068 samples
  };
  std::vector<uint8_t> clip = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  ASSERT_GE(clip.size(), 120000u);
  clip.resize(120000);
  for (const Case& c : cases) {
    std::vector<uint8_t> frame = clip;
    dvfixture::AudioFormat format;
    format.bits = c.bits;
    format.sampleRate = c.bits == 12 ? 32000 : 48000;
    format.pairs = c.bits == 12 ? 2 : 1;
    dvfixture::RewriteAudio(
        &frame, false, format, [](uint32_t, uint32_t, uint64_t n) { return uint16_t(n % 100); },
        [&](uint64_t) { return c.bits == 12 ? 1068u : 1601u; });
    dvfixture::WriteErrorSample(frame.data(), false, c.bits, c.channel, c.sample);
    std::vector<TavDvBlockState> states;
    const Tally tally = Count(frame, false, &states);
    EXPECT_EQ(tally.intact[kTavBlockAudio], c.marks ? 89u : 90u)
        << c.bits << "-bit sample " << c.sample;
    const uint32_t half = c.bits == 16 ? c.channel : c.channel / 2;
    const uint32_t place = dvfixture::SampleOffset(false, c.bits, half, c.sample) / 80;
    EXPECT_EQ(states[place].kind, kTavBlockAudio);
    EXPECT_EQ(states[place].intact != 0, !c.marks) << c.bits << "-bit sample " << c.sample;
  }
}

}  // namespace
