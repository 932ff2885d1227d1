// Audio block timing: the block table, the set-up of the count tables, and locating a sample
// position in its frame with each frame read and counted at most once.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/doubles/alloc_faults.h"
#include "tests/unit/audio_frame_reader.h"

namespace {

constexpr bool kNtsc = false;
constexpr bool kPal = true;

struct Located {
  uint32_t code;
  int64_t frame, first;
};

Located Locate(TestFrameReader& r, int64_t p, uint32_t stream = 0) {
  Located out{};
  out.code = r.LocateAudioFrame(stream, p, &out.frame, &out.first);
  return out;
}

TEST(AudioTimingTest, BlockTimingFollowsRateAndSystem) {
  struct Case {
    bool pal;
    uint32_t rate, framesPerBlock, samplesPerBlock;
    int16_t extra;
  };
  const Case cases[] = {
      {kPal, 32000, 25, 32000, 0},  {kPal, 44100, 25, 44100, 0},  {kPal, 48000, 25, 48000, 0},
      {kNtsc, 32000, 30, 32032, 0}, {kNtsc, 44100, 30, 44144, 1}, {kNtsc, 48000, 30, 48048, 0},
      {kNtsc, 22050, 30, 0, 0},     {kPal, 96000, 25, 0, 0},
  };
  for (const Case& c : cases) {
    TestFrameReader r(c.pal, 10, c.rate);
    EXPECT_EQ(r.setupResult, TAV_OK) << "rate=" << c.rate << " pal=" << c.pal;
    EXPECT_EQ(r.framesPerBlock, c.framesPerBlock) << "rate=" << c.rate << " pal=" << c.pal;
    EXPECT_EQ(r.samplesPerBlock, c.samplesPerBlock) << "rate=" << c.rate << " pal=" << c.pal;
    EXPECT_EQ(r.tenthBlockExtraSamples, c.extra) << "rate=" << c.rate << " pal=" << c.pal;
    EXPECT_EQ(r.audioSlotCount, 1u);
  }
  // An unknown rate keeps the timing an earlier set-up made.
  TestFrameReader r(kNtsc, 10, 44100);
  EXPECT_EQ(r.SetupAudioTiming(22050, 1), TAV_OK);
  EXPECT_EQ(r.samplesPerBlock, 44144u);
  EXPECT_EQ(r.tenthBlockExtraSamples, 1);
}

TEST(AudioTimingTest, SetupFailures) {
  TestFrameReader r(kNtsc, 10, 48000, 2);
  uint16_t* const before0 = r.audio[0].frameSampleCounts;
  r.audio[0].frameSampleCounts[3] = 1601;

  // More than four streams: nothing changes, not even the frames per block.
  r.is625 = 1;
  EXPECT_EQ(r.SetupAudioTiming(32000, 5), TAV_E_AUDIO_STREAMS);
  EXPECT_EQ(r.framesPerBlock, 30u);
  EXPECT_EQ(r.samplesPerBlock, 48048u);
  EXPECT_EQ(r.audio[0].frameSampleCounts, before0);

  // Too many frames: the block timing is set, no array is made.
  r.frameCount = 2147483648LL;
  EXPECT_EQ(r.SetupAudioTiming(32000, 2), TAV_E_MEMORY);
  EXPECT_EQ(r.framesPerBlock, 25u);
  EXPECT_EQ(r.samplesPerBlock, 32000u);
  EXPECT_EQ(r.audio[0].frameSampleCounts, before0);
  EXPECT_EQ(r.audioSlotCount, 2u);

  // The second array cannot be had: the first is already fresh, the count of slots stays.
  r.frameCount = 10;
  {
    alloc_faults::ScopedNothrowNewFailure fail(2);
    EXPECT_EQ(r.SetupAudioTiming(48000, 3), TAV_E_MEMORY);
  }
  EXPECT_EQ(r.audio[0].frameSampleCounts[3], 0);
  EXPECT_EQ(r.audioSlotCount, 2u);
  EXPECT_EQ(r.SetupAudioTiming(48000, 3), TAV_OK);
  EXPECT_EQ(r.audioSlotCount, 3u);
}

TEST(AudioTimingTest, LocateWalksFromTheBlockStart) {
  struct Case {
    bool pal;
    uint32_t rate, perFrame;
    int64_t position;
    int64_t walkStart;  // the first frame read
    int64_t frame, first;
  };
  const Case cases[] = {
      // 525/60 48 kHz: block 2 starts at frame 60, sample 96096.
      {kNtsc, 48000, 1602, 100000, 60, 62, 96096 + 2 * 1602},
      // 525/60 44.1 kHz: group 2 starts at frame 600, sample 882882.
      {kNtsc, 44100, 1471, 900000, 600, 611, 882882 + 11 * 1471},
      // The last sample of a group lies in its tenth block, in the block's last frame.
      {kNtsc, 44100, 1471, 441440, 270, 299, 397296 + 29 * 1471},
      {kNtsc, 44100, 1471, 441441, 300, 300, 441441},
      {kNtsc, 44100, 1471, 441440 + 441441 * 3, 1170, 1199, 441441 * 3 + 397296 + 29 * 1471},
      // 625/50 48 kHz.
      {kPal, 48000, 1920, 47999, 0, 24, 24 * 1920},
      {kPal, 48000, 1920, 48000, 25, 25, 48000},
  };
  for (const Case& c : cases) {
    TestFrameReader r(c.pal, 2000, c.rate);
    r.scripted.param.audio[0].samplesPerFrame = c.perFrame;
    const Located got = Locate(r, c.position);
    EXPECT_EQ(got.code, TAV_OK) << "p=" << c.position;
    ASSERT_FALSE(r.reads.empty()) << "p=" << c.position;
    EXPECT_EQ(r.reads.front(), c.walkStart) << "p=" << c.position;
    EXPECT_EQ(got.frame, c.frame) << "p=" << c.position;
    EXPECT_EQ(got.first, c.first) << "p=" << c.position;
    EXPECT_EQ(static_cast<int64_t>(r.reads.size()), c.frame - c.walkStart + 1)
        << "p=" << c.position;
  }
}

TEST(AudioTimingTest, BlockLastFrameTakesTheRemainderClamped) {
  struct Case {
    uint32_t rate, perFrame, lastFrameCount;
    int64_t lastFrame;
  };
  const Case cases[] = {
      {48000, 1601, 48048 - 29 * 1601, 29},
      {44100, 1471, 44145 - 29 * 1471, 299},  // the tenth block carries the extra sample
      {44100, 1471, 44144 - 29 * 1471, 29},
      {48000, 100, 2944, 29},  // far too few before: at most a buffer's room
  };
  for (const Case& c : cases) {
    TestFrameReader r(kNtsc, 400, c.rate);
    r.scripted.param.audio[0].samplesPerFrame = c.perFrame;
    // The frame's own recorded count is not used.
    r.scripted.onGetAudioSampleCount = [&c](const uint8_t* frame, uint32_t* count, uint32_t) {
      *count = FrameTag(frame) == c.lastFrame ? 7 : c.perFrame;
      return 0u;
    };
    const int64_t blockStart = c.lastFrame - 29;
    const int64_t p = (blockStart / 300) * 441441 + ((blockStart % 300) / 30) * r.samplesPerBlock +
                      29 * c.perFrame;
    const Located got = Locate(r, p);
    EXPECT_EQ(got.code, TAV_OK);
    EXPECT_EQ(got.frame, c.lastFrame) << "perFrame=" << c.perFrame;
    EXPECT_EQ(r.audio[0].frameSampleCounts[c.lastFrame], c.lastFrameCount)
        << "perFrame=" << c.perFrame;
  }
}

TEST(AudioTimingTest, CountsAreLearntOncePerFrame) {
  TestFrameReader r(kNtsc, 100, 48000);
  EXPECT_EQ(Locate(r, 50000).frame, 31);
  EXPECT_EQ(r.reads.size(), 2u);  // frames 30 and 31
  r.reads.clear();
  r.scripted.ClearCalls();
  const Located again = Locate(r, 49000);
  EXPECT_EQ(again.frame, 30);
  EXPECT_EQ(again.first, 48048);
  EXPECT_TRUE(r.reads.empty());
  EXPECT_TRUE(r.scripted.CallsOf("GetAudioSampleCount").empty());
  // Further into the block only the new frames are read.
  EXPECT_EQ(Locate(r, 48048 + 3 * 1602).frame, 33);
  EXPECT_EQ(r.reads, (std::vector<int64_t>{32, 33}));
  const auto calls = r.scripted.CallsOf("GetAudioSampleCount");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].is625, 0u);
  EXPECT_EQ(calls[0].channels, 2u);
  EXPECT_EQ(calls[0].sampleRate, 48000u);
  EXPECT_EQ(calls[0].streamIndex, 0u);
}

TEST(AudioTimingTest, FailedCountGetsTheDefaultAndIsKept) {
  TestFrameReader r(kNtsc, 100, 48000);
  r.audio[0].defaultSamplesPerFrame = 1500;
  r.scripted.onGetAudioSampleCount = [](const uint8_t* frame, uint32_t* count, uint32_t) {
    *count = 1602;
    return FrameTag(frame) == 2 ? static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO) : 0u;
  };
  // The failing frame is credited the default and located like any other: locating succeeds
  // whether or not the count was known before (the extraction tells whether there is audio).
  Located got = Locate(r, 2 * 1602);
  EXPECT_EQ(got.code, TAV_OK);
  EXPECT_EQ(got.frame, 2);
  EXPECT_EQ(r.audio[0].frameSampleCounts[2], 1500);
  got = Locate(r, 2 * 1602 + 1);
  EXPECT_EQ(got.code, TAV_OK);
  EXPECT_EQ(got.frame, 2);
  // A later position: the failed frame is not asked again.
  r.scripted.ClearCalls();
  got = Locate(r, 2 * 1602 + 1500);
  EXPECT_EQ(got.code, TAV_OK);
  EXPECT_EQ(got.frame, 3);
  EXPECT_EQ(got.first, 2 * 1602 + 1500);
  EXPECT_EQ(r.scripted.CallsOf("GetAudioSampleCount").size(), 1u);
}

TEST(AudioTimingTest, EndOfFileAndRefusals) {
  TestFrameReader r(kPal, 10, 48000);
  const int64_t total = 10 * 1920;
  Located got = Locate(r, total - 1);
  EXPECT_EQ(got.code, TAV_OK);
  EXPECT_EQ(got.frame, 9);
  EXPECT_EQ(got.first, total - 1920);
  EXPECT_GE(Locate(r, total).frame, 10);
  EXPECT_GE(Locate(r, int64_t{1} << 62).frame, 10);

  EXPECT_EQ(Locate(r, -1).code, TAV_E_AUDIO_RANGE);
  EXPECT_EQ(Locate(r, 0, 1).code, TAV_E_AUDIO_STREAM);  // no table for stream 1
  EXPECT_EQ(Locate(r, 0, 7).code, TAV_E_AUDIO_STREAM);
  TestFrameReader unknownRate(kPal, 10, 22050);
  EXPECT_EQ(Locate(unknownRate, 0).code, TAV_E_AUDIO_STREAM);
  EXPECT_TRUE(unknownRate.reads.empty());
}

TEST(AudioTimingTest, ReadAndBufferFailures) {
  TestFrameReader r(kNtsc, 100, 48000);
  r.failRead = [](int64_t f) { return f == 33; };
  Located got = Locate(r, 48048 + 5 * 1602);
  EXPECT_EQ(got.code, TAV_E_READ);
  EXPECT_EQ(got.frame, 33);
  EXPECT_EQ(got.first, 48048 + 3 * 1602);
  EXPECT_EQ(r.audio[0].frameSampleCounts[33], 0);

  TestFrameReader fresh(kNtsc, 100, 48000);
  alloc_faults::ScopedAlignedAllocFailure fail(1);
  got = Locate(fresh, 100000);
  EXPECT_EQ(got.code, TAV_E_MEMORY);
  EXPECT_EQ(got.frame, 60);
  EXPECT_EQ(got.first, 96096);
  EXPECT_TRUE(fresh.reads.empty());
}

}  // namespace
