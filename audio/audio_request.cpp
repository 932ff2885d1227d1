// GetAudio: the host's audio requests, sample-accurate (an exact range across frames) or by
// frame (the whole audio of the frame that holds the position), with channel conversion
// through the decoder's converter when the host asks for another channel count.
#include <cstdint>
#include <cstring>

#include "decoder/tav_raw_dv_decode_impl.h"

namespace {

constexpr uint32_t kConverterNoMemory = 0xFFFFFFFFu;

bool IsNegative(uint32_t code) { return static_cast<int32_t>(code) < 0; }

}  // namespace

uint32_t CTavRawDvDecodeImpl::GetAudio(int64_t startSample, uint32_t sampleCount,
                                       uint8_t* buffer, uint32_t* bufferBytes,
                                       uint32_t outputChannels, uint32_t streamIndex,
                                       bool sampleAccurate) {
  if (bufferBytes == nullptr) return TAV_E_BUFFER_TOO_SMALL;
  const uint32_t i = streamIndex;
  // Nothing is served before a probe, or for an index that names no slot at all.
  if (i >= kAudioSlots || frameSize == 0) return TAV_E_AUDIO_STREAM;
  if (!sampleAccurate && streamParam.audioStreamCount == 0) {
    *bufferBytes = audioSamplesPerFrame[i] * 4u;
    return TAV_E_NO_AUDIO;
  }
  if (i >= audioSlotCount || i >= streamParam.audioStreamCount || audioChannels[i] == 0 ||
      audioSampleRate[i] == 0 || samplesPerBlock == 0 || frameSampleCounts[i] == nullptr) {
    return TAV_E_AUDIO_STREAM;
  }
  if (startSample < 0) {
    *bufferBytes = 0;
    return TAV_E_AUDIO_RANGE;
  }

  // Target of the samples: the host's buffer, or the conversion buffer.
  const uint32_t streamChannels = audioChannels[i];
  bool convert = false;
  if (streamChannels != outputChannels) {
    if ((streamChannels == 1 && outputChannels == 2) || outputChannels == 1) {
      convert = true;
    } else {
      return TAV_E_CHANNELS;
    }
  }

  // What the request delivers must fit in the host's buffer before anything is written: the
  // exact range, or in frame mode a whole frame of the densest stream.
  const uint64_t deliveredSamples = sampleAccurate ? sampleCount : kDvMaxSamplesPerFrame;
  const uint64_t needed = deliveredSamples * outputChannels * 2u;
  if (buffer == nullptr || needed > *bufferBytes) return TAV_E_BUFFER_TOO_SMALL;

  uint8_t* target = buffer;
  uint32_t targetBytes = *bufferBytes;
  if (convert) {
    // The engine never decodes a frame into less than a whole frame's room.
    uint64_t convertSamples = sampleCount;
    if (!sampleAccurate && convertSamples < kDvMaxSamplesPerFrame) {
      convertSamples = kDvMaxSamplesPerFrame;
    }
    const uint64_t convertBytes = convertSamples * audioBytesPerSample[i];
    if (convertBytes > 0xFFFFFFFFu) return TAV_E_MEMORY;
    uint8_t* convertBuffer = nullptr;
    if (!audioConvertBuffer.Initialize(&convertBuffer, static_cast<uint32_t>(convertBytes), 16)) {
      return TAV_E_MEMORY;
    }
    TAV_AUCONV_PARAM destination = {};
    destination.channels = outputChannels;
    destination.channelLayout = outputChannels == 1 ? TAV_CHANNEL_LAYOUT_MONO
                                                    : TAV_CHANNEL_LAYOUT_STEREO;
    destination.sampleRate = audioSourceParam.sampleRate;
    destination.bitsPerSample = 16;
    if (audioConverter.Init(audioSourceParam, destination, TAV_AUCONV_DOWNMIX_AVERAGE) != 0) {
      return TAV_E_CHANNELS;
    }
    target = convertBuffer;
    targetBytes = static_cast<uint32_t>(convertBytes);
  }

  *bufferBytes = 0;
  uint32_t result = TAV_OK;
  uint32_t n = sampleCount;
  uint32_t delivered = 0;
  if (sampleAccurate) {
    uint32_t written = targetBytes;
    result = ReadAudioSamples(i, startSample, n, target, &written, streamChannels);
    if (!IsNegative(result)) delivered = written;
    // A shortened range converts with silence in place of what the file did not hold.
    if (convert && delivered != 0) {
      const uint32_t full = n * audioBytesPerSample[i];
      if (delivered < full) std::memset(target + delivered, 0, full - delivered);
    }
  } else {
    uint8_t* frame = nullptr;
    if (!audioReadBuffer.Initialize(&frame, frameSize, 16)) return TAV_E_MEMORY;
    const int64_t rateNum = streamParam.frameRateNum;
    const int64_t rateDen = streamParam.frameRateDen;
    if (rateDen == 0 || startSample > INT64_MAX / (rateNum == 0 ? 1 : rateNum)) return TAV_E_READ;
    const int64_t f = ((startSample * rateNum) / audioSampleRate[i]) / rateDen;
    if (ReadFrame(f, frame) != TAV_OK) return TAV_E_READ;
    const TAV_DV_AUDIO_PARAM& audio = streamParam.audio[i];
    result = engine->GetAudioSamples(frame, target, &n, static_cast<uint32_t>(is625), i,
                                     audio.channels, audio.sampleRate);
    if (n > kDvMaxSamplesPerFrame) n = kDvMaxSamplesPerFrame;
    if (!IsNegative(result)) delivered = streamChannels * n * 2u;
    if (delivered == 0) {
      // The nominal length of one frame at two channels; nothing was written for it.
      *bufferBytes = audioSamplesPerFrame[i] * 4u;
      return result;
    }
  }
  *bufferBytes = delivered;

  if (convert && delivered != 0) {
    uint32_t outLength = 0;
    const uint32_t code = audioConverter.Convert(target, n, buffer, n * outputChannels * 2u,
                                                 &outLength);
    if (code == kConverterNoMemory) {
      *bufferBytes = 0;
      return TAV_E_MEMORY;
    }
    if (code != 0) {
      *bufferBytes = 0;
      return TAV_E_AUDIO_STREAMS;
    }
    *bufferBytes = n * outputChannels * 2u;
  }
  return result;
}
