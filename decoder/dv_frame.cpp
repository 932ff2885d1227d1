// Construction and destruction of the frame reader.
#include "decoder/dv_frame.h"

#include <cstring>

#include "audio/recorded_audio.h"

CDvFrame::CDvFrame()
    : engine(nullptr),
      is625(0),
      frameSize(0),
      frameCount(0),
      streamParam(),
      audioSlotCount(0),
      framesPerBlock(30),
      samplesPerBlock(0),
      tenthBlockExtraSamples(0) {}

// The engine goes first, then the count tables; the buffers follow as members, in reverse
// order of declaration (each stream's sample and frame buffer, 3..0, then earlierFrameBuffer and
// frameBuffer).
CDvFrame::~CDvFrame() {
  if (engine != nullptr) engine->Release();
  for (CDvAudioStream& stream : audio) {
    delete[] stream.frameSampleCounts;
    stream.frameSampleCounts = nullptr;
  }
}

void CDvFrame::ReleaseAudioCache() {
  for (uint32_t i = 0; i < audioSlotCount && i < kAudioSlots; ++i) {
    audio[i].audioFrameBuffer.ReleaseBuffer();
    audio[i].audioSampleBuffer.ReleaseBuffer();
    audio[i].cachedAudioSamples = 0;
    audio[i].cachedAudioConcealed = false;
    audio[i].cachedAudioFrame = -1;
    for (CDvAudioStream::SyncFrame& kept : audio[i].syncFrames) {
      kept.samples.ReleaseBuffer();
      kept.frame = -1;
    }
    audio[i].syncReadBuffer.ReleaseBuffer();
  }
}

void CDvFrame::ForgetCachedAudioFrames() {
  for (CDvAudioStream& stream : audio) {
    stream.cachedAudioFrame = -1;
    stream.cachedAudioSamples = 0;
    stream.cachedAudioConcealed = false;
  }
}
