// GetAudio: both modes, the channel conversions, and what the host finds in its buffer and in
// *bufferBytes after every kind of failure.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "tests/doubles/alloc_faults.h"
#include "tests/doubles/memory_file.h"
#include "tests/unit/audio_frame_reader.h"
#include "tests/doubles/test_decoder.h"

namespace {

const std::wstring kPath = L"mem://audio_request.dv";
constexpr uint32_t kUntouched = 0xC0FFEE;
constexpr uint32_t kNoRate = 22050;  // a rate without block timing

TAV_DV_STREAM_PARAM Param(bool pal, uint32_t channels, uint32_t rate = 48000,
                          int64_t perFrame = -1) {
  TAV_DV_STREAM_PARAM p =
      pal ? ScriptedEngine::DefaultParam625() : ScriptedEngine::DefaultParam525();
  p.audio[0].channels = channels;
  p.audio[0].channelLayout = channels == 1 ? 1 : 3;
  p.audio[0].sampleRate = rate;
  if (perFrame >= 0) p.audio[0].samplesPerFrame = static_cast<uint32_t>(perFrame);
  return p;
}

uint32_t PalCount(int64_t) { return 1920; }

class AudioRequestTest : public ::testing::Test {
 protected:
  void TearDown() override {
    alloc_faults::Reset();
    Close();
    MemoryFiles::Reset();
  }
  void Close() {
    if (dec_ != nullptr) dec_->Release();
    dec_ = nullptr;
    ScriptedEngine::Disarm();
  }
  // A decoder over frames tagged frames, probed (unless told otherwise) with param; its engine
  // delivers the synthetic stream.
  void Open(const TAV_DV_STREAM_PARAM& param, int64_t frames, bool probe = true) {
    Close();
    engine_ = std::make_unique<ScriptedEngine>();
    engine_->param = param;
    count_ = param.is625 != 0 ? PalCount : CadenceCount;
    DeliverSyntheticAudio(*engine_, count_);
    MemoryFiles::Reset();
    MemoryFiles::Put(kPath, MakeTaggedFrames(frames, param.is625 != 0 ? 144000 : 120000));
    ScriptedEngine::Arm(engine_.get());
    dec_ = CreateTestDecoder(kPath);
    ASSERT_NE(dec_, nullptr);
    frames_ = frames;
    if (probe) {
      TAV_STREAM_INFO* info = nullptr;
      ASSERT_EQ(dec_->GetStreamInfo(&info), TAV_OK);
      dec_->ReleaseStreamInfo(info);
    }
  }
  // Calls GetAudio with a buffer of capacity bytes; *bytes in is capacity unless given.
  uint32_t Get(int64_t p, uint32_t n, uint32_t channels, bool accurate, uint32_t capacity,
               std::vector<int16_t>* out, uint32_t* bytes, uint32_t stream = 0) {
    out->assign(capacity / 2 + 1, 0x3C3C);
    *bytes = capacity;
    return dec_->GetAudio(p, n, reinterpret_cast<uint8_t*>(out->data()), bytes, channels, stream,
                          accurate);
  }
  std::vector<int16_t> Stream(uint32_t channels) const {
    return SyntheticStream(frames_, channels, count_);
  }

  std::unique_ptr<ScriptedEngine> engine_;
  CTavRawDvDecodeImpl* dec_ = nullptr;
  std::function<uint32_t(int64_t)> count_;
  int64_t frames_ = 0;
};

TEST_F(AudioRequestTest, SampleAccurateRangesInEachChannelCombination) {
  struct Case {
    uint32_t streamChannels, outChannels;
  };
  const Case cases[] = {{2, 2}, {1, 1}, {1, 2}, {2, 1}};
  for (const Case& c : cases) {
    Open(Param(false, c.streamChannels), 40);
    const std::vector<int16_t> stream = Stream(c.streamChannels);
    const int64_t p = 48048 - 1000;  // across a block boundary
    const uint32_t n = 3000;
    std::vector<int16_t> out;
    uint32_t bytes = 0;
    ASSERT_EQ(Get(p, n, c.outChannels, true, n * c.outChannels * 2, &out, &bytes), TAV_OK);
    EXPECT_EQ(bytes, n * c.outChannels * 2);
    for (uint32_t k = 0; k < n; ++k) {
      const size_t at = static_cast<size_t>(p + k) * c.streamChannels;
      for (uint32_t ch = 0; ch < c.outChannels; ++ch) {
        int16_t want = stream[at + (c.streamChannels == 1 ? 0 : ch)];
        if (c.streamChannels == 2 && c.outChannels == 1) {
          const int32_t sum = stream[at] + stream[at + 1];
          want = static_cast<int16_t>(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2));
        }
        ASSERT_EQ(out[k * c.outChannels + ch], want)
            << c.streamChannels << "->" << c.outChannels << " k=" << k << " ch=" << ch;
      }
    }
    EXPECT_EQ(out[n * c.outChannels], 0x3C3C);
  }
}

TEST_F(AudioRequestTest, ChannelCombinationsThatCannotBeMade) {
  struct Case {
    uint32_t streamChannels, outChannels;
  };
  const Case cases[] = {{2, 4}, {1, 3}, {2, 0}, {2, 3}};
  for (const Case& c : cases) {
    Open(Param(false, c.streamChannels), 3);
    for (bool accurate : {true, false}) {
      std::vector<int16_t> out;
      uint32_t bytes = 0;
      EXPECT_EQ(Get(0, 100, c.outChannels, accurate, 40000, &out, &bytes), TAV_E_CHANNELS)
          << c.streamChannels << "->" << c.outChannels;
      EXPECT_EQ(bytes, 40000u);
    }
  }
  // The converter refuses a source it cannot read.
  Open(Param(false, 2), 3);
  dec_->audioSourceParam.bitsPerSample = 8;
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  EXPECT_EQ(Get(0, 100, 1, true, 200, &out, &bytes), TAV_E_CHANNELS);
  EXPECT_EQ(bytes, 200u);
}

TEST_F(AudioRequestTest, FrameModeDeliversTheWholeFrameAtThePosition) {
  struct Case {
    bool pal;
    int64_t p, frame;
  };
  const Case cases[] = {{true, 1919, 0},
                        {true, 1920, 1},
                        {true, 5 * 1920 + 7, 5},
                        {false, 48047, 29},
                        {false, 48048, 30}};
  for (const Case& c : cases) {
    Open(Param(c.pal, 2), 40);
    std::vector<int16_t> out;
    uint32_t bytes = 0;
    engine_->ClearCalls();
    ASSERT_EQ(Get(c.p, 0, 2, false, 2944 * 4, &out, &bytes), TAV_OK) << "p=" << c.p;
    const auto calls = engine_->CallsOf("GetAudioSamples");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].frame, c.frame) << "p=" << c.p;
    EXPECT_EQ(calls[0].dest, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(bytes, count_(c.frame) * 4) << "p=" << c.p;
    EXPECT_EQ(out[0], SampleValue(c.frame, 0, 0));
    EXPECT_EQ(out[3], SampleValue(c.frame, 1, 1));
  }
}

TEST_F(AudioRequestTest, FrameModeConversionDecodesIntoARoomyBuffer) {
  Open(Param(true, 1), 4);
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  // The host's sampleCount (1) does not size the engine's destination.
  ASSERT_EQ(Get(1920 * 2, 1, 2, false, 2944 * 4, &out, &bytes), TAV_OK);
  EXPECT_EQ(bytes, 1920u * 4);
  EXPECT_GE(dec_->audioConvertBuffer.GetCapacity(), 2944u * 2);
  const auto calls = engine_->CallsOf("GetAudioSamples");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dest, dec_->audioConvertBuffer.GetBuffer());
  for (uint32_t k = 0; k < 1920; k += 97) {
    EXPECT_EQ(out[2 * k], SampleValue(2, k, 0)) << "k=" << k;
    EXPECT_EQ(out[2 * k + 1], SampleValue(2, k, 0)) << "k=" << k;
  }
}

// The faults of a row of FailureRowsAndBufferBytes: the file's third frame unreadable, the
// engine's counts failing, or its samples: frame 1 failing, every frame failing, every frame
// concealed.
enum AudioFault { kNone, kReadFails, kCountFails, kFrameFails, kSamplesNegative, kSamplesPositive };

void Rig(AudioFault setup, ScriptedEngine* engine) {
  const auto delivering = engine->onGetAudioSamples;
  if (setup == kReadFails) {
    MemoryFiles::FailReadsWhen(kPath,
                               [](const MemoryFileRead& r) { return r.position == 2 * 120000; });
  }
  if (setup == kCountFails) {
    engine->onGetAudioSampleCount = [](const uint8_t*, uint32_t*, uint32_t) {
      return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
    };
  }
  if (setup == kFrameFails || setup == kSamplesNegative || setup == kSamplesPositive) {
    engine->onGetAudioSamples = [delivering, setup](const uint8_t* frame, uint8_t* dest,
                                                    uint32_t* n, uint32_t s, uint32_t ch) {
      if (setup == kFrameFails && FrameTag(frame) != 1) return delivering(frame, dest, n, s, ch);
      if (setup == kSamplesPositive) {
        delivering(frame, dest, n, s, ch);
        return static_cast<uint32_t>(TAV_W_ENGINE_AUDIO_CONCEALED);
      }
      *n = 0;
      return static_cast<uint32_t>(TAV_E_ENGINE_NO_AUDIO);
    };
  }
}

// Every refusal and failure, with what *bufferBytes says afterwards.
TEST_F(AudioRequestTest, FailureRowsAndBufferBytes) {
  struct Case {
    const char* what;
    TAV_DV_STREAM_PARAM param;
    bool probe;
    AudioFault setup;
    int64_t p;
    uint32_t n, outChannels, stream;
    bool accurate;
    uint32_t capacity;  // 0: exactly what the request needs
    int alignedFailAt;
    uint32_t code, bytes;
  };
  TAV_DV_STREAM_PARAM noAudio = Param(false, 2);
  noAudio.audioStreamCount = 0;
  const TAV_DV_STREAM_PARAM stereo = Param(false, 2), mono = Param(false, 1);
  const uint32_t total = 10 * 1602 - 2 * 2;  // the synthetic stream of 10 frames at 525/60
  const Case cases[] = {
      {"never probed", stereo, false, kNone, 0, 10, 2, 0, true, 0, 0, TAV_E_AUDIO_STREAM,
       kUntouched},
      {"never probed, frame mode", stereo, false, kNone, 0, 10, 2, 0, false, 0, 0,
       TAV_E_AUDIO_STREAM, kUntouched},
      {"stream past the count", stereo, true, kNone, 0, 10, 2, 1, true, 0, 0, TAV_E_AUDIO_STREAM,
       kUntouched},
      {"stream past the slots", stereo, true, kNone, 0, 10, 2, 4, false, 0, 0, TAV_E_AUDIO_STREAM,
       kUntouched},
      {"rate without timing", Param(false, 2, kNoRate), true, kNone, 0, 10, 2, 0, true, 0, 0,
       TAV_E_AUDIO_STREAM, kUntouched},
      {"rate without timing, frame mode", Param(false, 2, kNoRate), true, kNone, 0, 10, 2, 0, false,
       0, 0, TAV_E_AUDIO_STREAM, kUntouched},
      {"no audio, frame mode", noAudio, true, kNone, 0, 10, 2, 0, false, 0, 0, TAV_E_NO_AUDIO,
       1643 * 4},
      {"no audio, sample-accurate", noAudio, true, kNone, 0, 10, 2, 0, true, 0, 0,
       TAV_E_AUDIO_STREAM, kUntouched},
      {"negative start", stereo, true, kNone, -1, 10, 2, 0, true, 0, 0, TAV_E_AUDIO_RANGE, 0},
      {"negative start, frame mode", stereo, true, kNone, -5, 10, 2, 0, false, 0, 0,
       TAV_E_AUDIO_RANGE, 0},
      {"destination too small", stereo, true, kNone, 0, 10, 2, 0, true, 39, 0,
       TAV_E_BUFFER_TOO_SMALL, kUntouched},
      {"converted destination too small", mono, true, kNone, 0, 10, 2, 0, true, 39, 0,
       TAV_E_BUFFER_TOO_SMALL, kUntouched},
      {"frame destination too small", stereo, true, kNone, 0, 10, 2, 0, false, 2944 * 4 - 2, 0,
       TAV_E_BUFFER_TOO_SMALL, kUntouched},
      {"conversion buffer", mono, true, kNone, 0, 10, 2, 0, true, 0, 1, TAV_E_MEMORY, kUntouched},
      {"frame read buffer", stereo, true, kNone, 0, 10, 2, 0, false, 0, 1, TAV_E_MEMORY, 0},
      {"frame cannot be read", stereo, true, kNone, 48048 * 3, 10, 2, 0, false, 0, 0, TAV_E_READ,
       0},
      {"frame read fails mid-range", stereo, true, kReadFails, 0, 4000, 2, 0, true, 0, 0,
       TAV_E_READ, (1600 + 1602) * 4},
      {"converted read fails mid-range", stereo, true, kReadFails, 0, 4000, 1, 0, true, 0, 0,
       TAV_E_READ, 4000 * 2},
      {"range past the end", stereo, true, kNone, total - 5, 10, 2, 0, true, 0, 0,
       TAV_E_AUDIO_RANGE, 5 * 4},
      {"converted range past the end", stereo, true, kNone, total - 5, 10, 1, 0, true, 0, 0,
       TAV_E_AUDIO_RANGE, 10 * 2},
      {"range starts past the end", stereo, true, kNone, total, 10, 2, 0, true, 0, 0,
       TAV_E_AUDIO_RANGE, 0},
      {"silent frame", stereo, true, kFrameFails, 0, 4000, 2, 0, true, 0, 0, TAV_W_AUDIO_SILENCE,
       4000 * 4},
      // A count that cannot be read only costs the frame its own count: the samples come.
      {"count fails while locating", stereo, true, kCountFails, 1700, 10, 2, 0, true, 0, 0, TAV_OK,
       10 * 4},
      {"frame mode engine fails", stereo, true, kSamplesNegative, 0, 10, 2, 0, false, 0, 0,
       TAV_E_ENGINE_NO_AUDIO, 1602 * 4},
      {"frame mode engine fails, no count", Param(false, 2, 48000, 0), true, kSamplesNegative, 0,
       10, 2, 0, false, 0, 0, TAV_E_ENGINE_NO_AUDIO, 1643 * 4},
      {"frame mode concealed", stereo, true, kSamplesPositive, 0, 10, 2, 0, false, 0, 0,
       TAV_W_ENGINE_AUDIO_CONCEALED, 1600 * 4},
      {"converted frame mode concealed", stereo, true, kSamplesPositive, 0, 10, 1, 0, false, 0, 0,
       TAV_W_ENGINE_AUDIO_CONCEALED, 1600 * 2},
  };
  for (const Case& c : cases) {
    Open(c.param, 10, c.probe);
    Rig(c.setup, engine_.get());
    const uint32_t needed = (c.accurate ? c.n : 2944) * c.outChannels * 2;
    const uint32_t capacity = c.capacity != 0 ? c.capacity : needed;
    std::vector<int16_t> out(capacity / 2 + 1, 0x3C3C);
    uint32_t bytes = capacity;
    alloc_faults::FailAlignedAllocAt(c.alignedFailAt);
    const uint32_t code = dec_->GetAudio(c.p, c.n, reinterpret_cast<uint8_t*>(out.data()), &bytes,
                                         c.outChannels, c.stream, c.accurate);
    alloc_faults::FailAlignedAllocAt(0);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(bytes, c.bytes == kUntouched ? capacity : c.bytes) << c.what;
    EXPECT_EQ(out.back(), 0x3C3C) << c.what;
    const bool nothingWritten = c.code == TAV_E_AUDIO_STREAM || c.code == TAV_E_NO_AUDIO ||
                                c.code == TAV_E_BUFFER_TOO_SMALL || c.p < 0 ||
                                c.setup == kSamplesNegative;
    if (nothingWritten) {
      for (int16_t v : out) ASSERT_EQ(v, 0x3C3C) << c.what;
    }
  }
}

TEST_F(AudioRequestTest, ConvertedShortRangeIsPaddedWithSilence) {
  Open(Param(false, 1), 2);
  const uint32_t total = 1600 + 1602;
  std::vector<int16_t> out;
  uint32_t bytes = 0;
  ASSERT_EQ(Get(total - 3, 8, 2, true, 8 * 4, &out, &bytes), TAV_E_AUDIO_RANGE);
  EXPECT_EQ(bytes, 8u * 4);
  EXPECT_EQ(out[0], SampleValue(1, 1599, 0));
  EXPECT_EQ(out[5], SampleValue(1, 1601, 0));
  for (int k = 6; k < 16; ++k) EXPECT_EQ(out[k], 0) << "k=" << k;
}

}  // namespace
