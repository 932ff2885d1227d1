// A frame reader for the audio unit tests: frames come from nowhere (frame n is its tag n), so
// files of any length cost no memory; reads can be made to fail; the engine is a scripted one.
#ifndef TAVDV_TESTS_UNIT_AUDIO_FRAME_READER_H_
#define TAVDV_TESTS_UNIT_AUDIO_FRAME_READER_H_

#include <cstring>
#include <functional>
#include <vector>

#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/doubles/scripted_engine.h"

class TestFrameReader final : public CDvFrame {
 public:
  // A stream of frames at 525/60 (is625 0) or 625/50, set up for one stream at rate.
  TestFrameReader(bool pal, int64_t frames, uint32_t rate, uint32_t streams = 1) {
    engine = &scripted;
    is625 = pal ? 1 : 0;
    frameSize = pal ? kDvFrameSize625 : kDvFrameSize525;
    frameCount = frames;
    scripted.param = pal ? ScriptedEngine::DefaultParam625() : ScriptedEngine::DefaultParam525();
    streamParam = scripted.param;
    for (uint32_t i = 0; i < streams; ++i) {
      streamParam.audio[i].sampleRate = rate;
      audio[i].defaultSamplesPerFrame = streamParam.audio[0].samplesPerFrame;
    }
    streamParam.audioStreamCount = streams;
    scripted.param = streamParam;
    setupResult = SetupAudioTiming(rate, streams);
  }
  ~TestFrameReader() override { engine = nullptr; }

  uint32_t ReadFrame(int64_t frameNumber, uint8_t* buffer) override {
    reads.push_back(frameNumber);
    if (failRead && failRead(frameNumber)) return TAV_E_READ;
    if (frameNumber < 0 || frameNumber >= frameCount) return TAV_E_READ;
    std::memcpy(buffer, &frameNumber, sizeof frameNumber);
    return TAV_OK;
  }

  ScriptedEngine scripted;
  uint32_t setupResult = 0;
  std::vector<int64_t> reads;
  std::function<bool(int64_t)> failRead;
};

// A synthetic audio stream: frame f holds CadenceCount(f) samples per channel; sample k of
// channel ch of frame f has a value that names all three.
inline uint32_t CadenceCount(int64_t f) { return f % 5 == 0 ? 1600u : 1602u; }  // 525/60 48 kHz
inline int16_t SampleValue(int64_t f, uint32_t k, uint32_t ch) {
  return static_cast<int16_t>((f * 3001 + k * 7 + ch * 13) % 32749 - 16000);
}

// Makes the reader's engine deliver the synthetic stream; count(f) gives each frame's count.
inline void DeliverSyntheticAudio(ScriptedEngine& engine,
                                  const std::function<uint32_t(int64_t)>& count) {
  engine.onGetAudioSampleCount = [count](const uint8_t* frame, uint32_t* c, uint32_t) {
    *c = count(FrameTag(frame));
    return 0u;
  };
  engine.onGetAudioSamples = [count](const uint8_t* frame, uint8_t* dest, uint32_t* c, uint32_t,
                                     uint32_t channels) {
    const int64_t f = FrameTag(frame);
    *c = count(f);
    for (uint32_t k = 0; k < *c; ++k) {
      for (uint32_t ch = 0; ch < channels; ++ch) {
        const int16_t v = SampleValue(f, k, ch);
        std::memcpy(dest + (static_cast<size_t>(k) * channels + ch) * 2, &v, 2);
      }
    }
    return 0u;
  };
}

inline void DeliverSyntheticAudio(TestFrameReader& r,
                                  const std::function<uint32_t(int64_t)>& count) {
  DeliverSyntheticAudio(r.scripted, count);
}

// The whole synthetic stream of frames [0, frames) as one interleaved run.
inline std::vector<int16_t> SyntheticStream(int64_t frames, uint32_t channels,
                                            const std::function<uint32_t(int64_t)>& count) {
  std::vector<int16_t> out;
  for (int64_t f = 0; f < frames; ++f) {
    for (uint32_t k = 0; k < count(f); ++k) {
      for (uint32_t ch = 0; ch < channels; ++ch) out.push_back(SampleValue(f, k, ch));
    }
  }
  return out;
}

#endif  // TAVDV_TESTS_UNIT_AUDIO_FRAME_READER_H_
