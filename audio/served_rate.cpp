// Sync mode at a rate the host asks for: the block timing set up anew for that rate, so that
// every frame's recorded audio is converted to it on the frame clock.
#include "decoder/tav_raw_dv_decode_impl.h"

namespace {

// The nominal samples per channel of one frame at rate (the engine's figures).
uint32_t NominalSamples(uint32_t rate, bool is625) {
  if (rate == 48000) return is625 ? 1920u : 1602u;
  if (rate == 44100) return is625 ? 1764u : 1471u;
  return is625 ? 1280u : 1068u;
}

}  // namespace

uint32_t CTavRawDvDecodeImpl::ServeAudioAt(uint32_t sampleRate) {
  if (sampleRate != 32000 && sampleRate != 44100 && sampleRate != 48000) {
    return TAV_E_AUDIO_STREAM;
  }
  if (frameSize == 0 || audioSlotCount == 0) return TAV_E_AUDIO_STREAM;
  const uint32_t slots = audioSlotCount;
  const uint32_t result = SetupAudioTiming(sampleRate, slots);
  if (result != TAV_OK) return result;
  const uint32_t nominal = NominalSamples(sampleRate, DvSystemIs625(static_cast<uint32_t>(is625)));
  for (uint32_t i = 0; i < slots; ++i) {
    CDvAudioStream& stream = audio[i];
    stream.audioSampleRate = sampleRate;
    stream.audioSamplesPerFrame = nominal;
    stream.defaultSamplesPerFrame = nominal;
    streamParam.audio[i].sampleRate = sampleRate;
    streamParam.audio[i].samplesPerFrame = nominal;
  }
  audioSourceParam.sampleRate = sampleRate;
  ForgetCachedAudioFrames();
  return TAV_OK;
}
