// The frame clock that sample-accurate positions count: where each frame's audio begins and
// how many positions it spans, as the block timing credits them, and the positions a stream
// holds in all. Everything here goes through LocateAudioFrame, so that it agrees with every
// range the extraction serves.
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

// Codes of LocateAudioFrame that leave no position: the engine's own codes still do (the frame
// was credited its default count).
bool Located(uint32_t code) {
  return code != TAV_E_READ && code != TAV_E_MEMORY && code != TAV_E_AUDIO_STREAM &&
         code != TAV_E_AUDIO_RANGE;
}

}  // namespace

uint32_t CDvFrame::ClockFrameSpan(uint32_t streamIndex, int64_t frame, int64_t* firstSample,
                                  uint32_t* span) {
  *firstSample = 0;
  *span = 0;
  if (streamIndex >= audioSlotCount || streamIndex >= kAudioSlots || framesPerBlock == 0 ||
      samplesPerBlock == 0 || audio[streamIndex].frameSampleCounts == nullptr) {
    return TAV_E_AUDIO_STREAM;
  }
  if (frame < 0 || frame >= frameCount) return TAV_E_AUDIO_RANGE;
  const int64_t block = frame / framesPerBlock;
  // The block's first position, and then frame after frame of it up to the one asked for.
  int64_t s = block * samplesPerBlock + (block / 10) * tenthBlockExtraSamples;
  const uint16_t* counts = audio[streamIndex].frameSampleCounts;
  for (;;) {
    int64_t f = 0;
    int64_t first = 0;
    const uint32_t located = LocateAudioFrame(streamIndex, s, &f, &first);
    if (!Located(located)) return located;
    // Frames before f credited nothing start where f does.
    if (f >= frame || f >= frameCount) {
      *firstSample = f == frame ? first : s;
      *span = f == frame ? counts[f] : 0;
      return TAV_OK;
    }
    s = first + counts[f];
  }
}

uint32_t CDvFrame::ClockLength(uint32_t streamIndex, int64_t* length) {
  *length = 0;
  if (frameCount <= 0) {
    return streamIndex < audioSlotCount && streamIndex < kAudioSlots ? TAV_OK : TAV_E_AUDIO_STREAM;
  }
  int64_t first = 0;
  uint32_t span = 0;
  const uint32_t result = ClockFrameSpan(streamIndex, frameCount - 1, &first, &span);
  if (result == TAV_OK) *length = first + span;
  return result;
}
