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
      defaultSamplesPerFrame[i] = streamParam.audio[0].samplesPerFrame;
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

#endif  // TAVDV_TESTS_UNIT_AUDIO_FRAME_READER_H_
