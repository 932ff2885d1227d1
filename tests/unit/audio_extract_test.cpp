// Sample-accurate extraction: exact ranges across frames and blocks, the per-stream kept
// frame, block crediting, silence for failed frames, and the end of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/doubles/alloc_faults.h"
#include "tests/unit/audio_frame_reader.h"

namespace {

constexpr int64_t kFrames = 95;  // three whole blocks and a part of one at 525/60

class AudioExtractTest : public ::testing::Test {
 protected:
  AudioExtractTest() : reader_(false, kFrames, 48000) {
    DeliverSyntheticAudio(reader_, CadenceCount);
    stream_ = SyntheticStream(kFrames, 2, CadenceCount);
  }
  void TearDown() override { alloc_faults::Reset(); }

  // Reads n samples at p into out (sized for n, plus a guard word that must survive).
  uint32_t Read(int64_t p, uint32_t n, std::vector<int16_t>* out, uint32_t* bytes) {
    out->assign(static_cast<size_t>(n) * 2 + 2, 0x5A5A);
    *bytes = n * 4;
    const uint32_t code =
        reader_.ReadAudioSamples(0, p, n, reinterpret_cast<uint8_t*>(out->data()), bytes, 2);
    EXPECT_EQ((*out)[static_cast<size_t>(n) * 2], 0x5A5A) << "written past the range, p=" << p;
    return code;
  }
  int64_t Total() const { return static_cast<int64_t>(stream_.size() / 2); }
  size_t GetAudioSamplesCalls() const { return reader_.scripted.CallsOf("GetAudioSamples").size(); }

  TestFrameReader reader_;
  std::vector<int16_t> stream_;
};

TEST_F(AudioExtractTest, RangesEqualTheConcatenatedFrames) {
  struct Case {
    int64_t p;
    uint32_t n;
  };
  std::vector<Case> cases = {
      {0, 1},           {100, 50},
      {1599, 2},        {1590, 1700},  // inside, across one
      {48048 - 10, 20}, {48000, 4096},
      {0, 48048 * 2},                            // across blocks
      {Total() - 1, 1}, {Total() - 4096, 4096},  // the file's end
  };
  std::mt19937 rng(7);
  for (int t = 0; t < 40; ++t) {
    const int64_t p = std::uniform_int_distribution<int64_t>(0, Total() - 1)(rng);
    const uint32_t n = std::uniform_int_distribution<uint32_t>(
        0, static_cast<uint32_t>(std::min<int64_t>(Total() - p, 9000)))(rng);
    cases.push_back({p, n});
  }
  for (const Case& c : cases) {
    std::vector<int16_t> out;
    uint32_t bytes = 0;
    ASSERT_EQ(Read(c.p, c.n, &out, &bytes), TAV_OK) << "p=" << c.p << " n=" << c.n;
    ASSERT_EQ(bytes, c.n * 4) << "p=" << c.p << " n=" << c.n;
    for (uint32_t k = 0; k < c.n * 2; ++k) {
      ASSERT_EQ(out[k], stream_[static_cast<size_t>(c.p) * 2 + k])
          << "p=" << c.p << " n=" << c.n << " k=" << k;
    }
  }
}

TEST_F(AudioExtractTest, EachFrameIsDecodedOnceForConsecutiveRequests) {
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  ASSERT_EQ(Read(0, 100, &out, &bytes), TAV_OK);
  ASSERT_EQ(Read(100, 100, &out, &bytes), TAV_OK);
  EXPECT_EQ(GetAudioSamplesCalls(), 1u);
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, 0);
  EXPECT_EQ(reader_.audio[0].cachedAudioSamples, 1600u);

  reader_.scripted.ClearCalls();
  reader_.ReleaseAudioCache();
  for (int64_t p = 0; p < Total(); p += 1000) {
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(1000, Total() - p));
    ASSERT_EQ(Read(p, n, &out, &bytes), TAV_OK) << "p=" << p;
  }
  EXPECT_EQ(GetAudioSamplesCalls(), static_cast<size_t>(kFrames));
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, kFrames - 1);
}

TEST_F(AudioExtractTest, ZeroSamplesDecodeAndKeepTheFrame) {
  std::vector<int16_t> out;
  uint32_t bytes = 99;
  EXPECT_EQ(Read(3300, 0, &out, &bytes), TAV_OK);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, 2);
  EXPECT_EQ(GetAudioSamplesCalls(), 1u);
}

TEST_F(AudioExtractTest, BlockLastFrameIsCreditedTheRemainderFilledWithItsOwnSamples) {
  // Every frame decodes 1600 samples, a clock 0.1% slow: the block's last frame is credited
  // 48048 - 29 x 1600, and the recorded samples are stretched over the clock from its start on
  // (no silence in place of the 48 samples the frame does not record).
  DeliverSyntheticAudio(reader_, [](int64_t) { return 1600u; });
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  ASSERT_EQ(Read(29 * 1600 - 2, 2 + 1648 + 1, &out, &bytes), TAV_OK);
  EXPECT_EQ(reader_.audio[0].frameSampleCounts[29], 1648);
  EXPECT_EQ(out[0], SampleValue(28, 1598, 0));
  EXPECT_EQ(out[4], SampleValue(29, 0, 0));
  int silent = 0;
  for (uint32_t k = 2 + 1600; k < 2 + 1648; ++k) silent += out[2 * k] == 0 ? 1 : 0;
  EXPECT_LT(silent, 4);
}

TEST_F(AudioExtractTest, BlockCorrectionIsClampedToTheFrameRoom) {
  struct Case {
    uint32_t perFrame, lastCredit;
  };
  const Case cases[] = {{100, 2944}, {1700, 0}};
  for (const Case& c : cases) {
    TestFrameReader r(false, 40, 48000);
    DeliverSyntheticAudio(r, [c](int64_t) { return c.perFrame; });
    const uint32_t n = 30 * c.perFrame;
    std::vector<int16_t> out(static_cast<size_t>(n) * 2 + 2 * 2944, 0);
    uint32_t bytes = static_cast<uint32_t>(out.size() * 2);
    EXPECT_EQ(r.ReadAudioSamples(0, 0, n, reinterpret_cast<uint8_t*>(out.data()), &bytes, 2),
              TAV_OK);
    EXPECT_EQ(bytes, n * 4);
    EXPECT_EQ(r.audio[0].frameSampleCounts[29], c.lastCredit) << "perFrame=" << c.perFrame;
    if (c.lastCredit == 2944) {
      // Decoded 100, credited 2944: the rest is silence, read from nowhere past the buffer.
      const size_t start = 29 * 100;
      EXPECT_EQ(out[2 * (start + 99)], SampleValue(29, 99, 0));
      EXPECT_EQ(out[2 * (start + 100)], 0);
    }
  }
}

TEST_F(AudioExtractTest, FailedFrameIsSilenceOfItsCredit) {
  reader_.audio[0].defaultSamplesPerFrame = 1500;
  const auto delivering = reader_.scripted.onGetAudioSamples;
  reader_.scripted.onGetAudioSamples = [delivering](const uint8_t* frame, uint8_t* dest,
                                                    uint32_t* c, uint32_t s, uint32_t ch) {
    const int64_t f = FrameTag(frame);
    if (f == 3 || f == 29) {
      *c = 1602;
      std::memset(dest, 0x77, 1602 * 4);  // whatever a failing engine leaves behind
      return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
    }
    return delivering(frame, dest, c, s, ch);
  };
  // Frames 0..2 hold 4804 samples; frame 3 becomes 1500 samples of silence.
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  ASSERT_EQ(Read(4800, 1510, &out, &bytes), TAV_W_AUDIO_SILENCE);
  EXPECT_EQ(bytes, 1510u * 4);
  EXPECT_EQ(out[0], SampleValue(2, 1598, 0));
  for (uint32_t k = 4; k < 4 + 1500; ++k) ASSERT_EQ(out[2 * k], 0) << "k=" << k;
  EXPECT_EQ(out[2 * 1504], SampleValue(4, 0, 0));
  EXPECT_EQ(reader_.audio[0].frameSampleCounts[3], 1500);

  // The last frame of a block fails: silence of the block's remainder.
  int64_t before29 = 0;
  for (int64_t f = 0; f < 29; ++f) before29 += f == 3 ? 1500 : CadenceCount(f);
  ASSERT_EQ(Read(before29, static_cast<uint32_t>(48048 - before29) + 1, &out, &bytes),
            TAV_W_AUDIO_SILENCE);
  for (int64_t k = 0; k < 48048 - before29; ++k) ASSERT_EQ(out[2 * k], 0) << "k=" << k;
  EXPECT_EQ(out[2 * (48048 - before29)], SampleValue(30, 0, 0));
}

TEST_F(AudioExtractTest, ConcealedFrameIsDeliveredAndReported) {
  // Frame 3 is delivered with the engine's positive code: its samples are the frame's audio.
  const auto delivering = reader_.scripted.onGetAudioSamples;
  reader_.scripted.onGetAudioSamples = [delivering](const uint8_t* frame, uint8_t* dest,
                                                    uint32_t* c, uint32_t s, uint32_t ch) {
    const uint32_t code = delivering(frame, dest, c, s, ch);
    if (FrameTag(frame) == 3) return static_cast<uint32_t>(TAV_W_ENGINE_AUDIO_CONCEALED);
    if (FrameTag(frame) == 6) return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
    return code;
  };
  const int64_t frame3 = 1600 + 3 * 1602;  // first sample of frame 4
  struct Case {
    const char* what;
    int64_t p;
    uint32_t n;
    uint32_t code;
  };
  const Case cases[] = {
      {"into the concealed frame", 3000, static_cast<uint32_t>(frame3 - 30 - 3000),
       TAV_W_ENGINE_AUDIO_CONCEALED},
      {"inside it, from the kept frame", frame3 - 20, 10, TAV_W_ENGINE_AUDIO_CONCEALED},
      {"a clean frame after it", frame3 + 10, 10, TAV_OK},
      {"with a silenced frame too: silence is told first", 3000, 8000, TAV_W_AUDIO_SILENCE},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out;
    uint32_t bytes = 0;
    const size_t calls = GetAudioSamplesCalls();
    EXPECT_EQ(Read(c.p, c.n, &out, &bytes), c.code) << c.what;
    ASSERT_EQ(bytes, c.n * 4) << c.what;
    if (c.p == frame3 - 20) {
      EXPECT_EQ(GetAudioSamplesCalls(), calls) << "decoded again";
    }
    // Up to frame 6 the samples are the stream's, concealed frame included.
    const int64_t silentFrom = 1600 + 4 * 1602 + 1600;
    for (uint32_t k = 0; k < c.n * 2 && c.p + k / 2 < silentFrom; ++k) {
      ASSERT_EQ(out[k], stream_[static_cast<size_t>(c.p) * 2 + k]) << c.what << " k=" << k;
    }
  }
}

TEST_F(AudioExtractTest, KeptFailedFrameIsSilenceWithoutAskingAgain) {
  reader_.scripted.onGetAudioSamples = [](const uint8_t*, uint8_t*, uint32_t* c, uint32_t,
                                          uint32_t) {
    *c = 0;
    return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
  };
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  EXPECT_EQ(Read(10, 5, &out, &bytes), TAV_W_AUDIO_SILENCE);
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, 0);
  EXPECT_EQ(reader_.audio[0].cachedAudioSamples, 0u);
  DeliverSyntheticAudio(reader_, CadenceCount);
  reader_.scripted.ClearCalls();
  EXPECT_EQ(Read(20, 5, &out, &bytes), TAV_W_AUDIO_SILENCE);
  EXPECT_EQ(GetAudioSamplesCalls(), 0u);
  EXPECT_EQ(out[0], 0);
  // After the cache is released the frame is decoded again.
  reader_.ReleaseAudioCache();
  EXPECT_EQ(Read(20, 5, &out, &bytes), TAV_OK);
  EXPECT_EQ(out[0], SampleValue(0, 20, 0));
  EXPECT_EQ(GetAudioSamplesCalls(), 1u);
}

TEST_F(AudioExtractTest, EndOfFileShortensTheRangeAndTakesPrecedence) {
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  EXPECT_EQ(Read(Total() - 10, 50, &out, &bytes), TAV_E_AUDIO_RANGE);
  EXPECT_EQ(bytes, 10u * 4);
  EXPECT_EQ(out[0], stream_[2 * static_cast<size_t>(Total() - 10)]);
  EXPECT_EQ(out[20], 0x5A5A);  // nothing past what the file holds
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, kFrames - 1);

  EXPECT_EQ(Read(Total(), 10, &out, &bytes), TAV_E_AUDIO_RANGE);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(Read(int64_t{1} << 50, 10, &out, &bytes), TAV_E_AUDIO_RANGE);
  EXPECT_EQ(bytes, 0u);

  // A silent frame inside a range that also runs off the end: the range code wins.
  reader_.ReleaseAudioCache();
  const auto delivering = reader_.scripted.onGetAudioSamples;
  reader_.scripted.onGetAudioSamples = [delivering](const uint8_t* frame, uint8_t* dest,
                                                    uint32_t* c, uint32_t s, uint32_t ch) {
    if (FrameTag(frame) == kFrames - 1) return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
    return delivering(frame, dest, c, s, ch);
  };
  EXPECT_EQ(Read(Total() - 2000, 4000, &out, &bytes), TAV_E_AUDIO_RANGE);
}

TEST_F(AudioExtractTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    uint32_t stream;
    int64_t p;
    uint32_t n, capacity;
    uint32_t code;
  };
  const Case cases[] = {
      {"negative start", 0, -1, 10, 40, TAV_E_AUDIO_RANGE},
      {"no such stream", 1, 0, 10, 40, TAV_E_AUDIO_STREAM},
      {"slot out of range", 9, 0, 10, 40, TAV_E_AUDIO_STREAM},
      {"destination too small", 0, 0, 10, 39, TAV_E_BUFFER_TOO_SMALL},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(64, 0xEE);
    uint32_t bytes = c.capacity;
    EXPECT_EQ(reader_.ReadAudioSamples(c.stream, c.p, c.n, out.data(), &bytes, 2), c.code)
        << c.what;
    EXPECT_EQ(bytes, 0u) << c.what;
    for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << c.what;
  }
  EXPECT_TRUE(reader_.reads.empty());
}

TEST_F(AudioExtractTest, ReadAndBufferFailures) {
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  ASSERT_EQ(Read(0, 10, &out, &bytes), TAV_OK);  // frame 0 kept, counts of 0 known
  reader_.failRead = [](int64_t f) { return f == 2; };
  EXPECT_EQ(Read(100, 4000, &out, &bytes), TAV_E_READ);
  EXPECT_EQ(bytes, (1600u - 100 + 1602) * 4);  // frames 0 and 1
  EXPECT_EQ(reader_.audio[0].cachedAudioFrame, -1);
  EXPECT_EQ(reader_.audio[0].cachedAudioSamples, 0u);
  reader_.failRead = nullptr;

  TestFrameReader fresh(false, 10, 48000);
  DeliverSyntheticAudio(fresh, CadenceCount);
  std::vector<uint8_t> raw(400);
  // The walk's frame buffer is made first (call 1); the sample buffer is call 2.
  alloc_faults::ScopedAlignedAllocFailure fail(2);
  bytes = 400;
  EXPECT_EQ(fresh.ReadAudioSamples(0, 0, 100, raw.data(), &bytes, 2), TAV_E_MEMORY);
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
