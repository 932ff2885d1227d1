// GetAudio: the host's audio requests, sample-accurate (an exact range across frames) or by
// frame (the whole audio of the frame that holds the position), with channel conversion
// through the decoder's converter when the host asks for another channel count.
//
// What *bufferBytes says afterwards, the one rule for every path: a request refused by its
// check or its converter preparation (no such stream, a channel count that cannot be made,
// too small a buffer, no conversion memory) leaves it as the host gave it; a negative start,
// and a frame request that cannot read its frame, get 0; a frame request that finds no audio
// gets the nominal length of one frame at two channels; everything else gets the bytes
// written into the host's buffer (0 when nothing was).
#include <cstdint>
#include <cstring>

#include "decoder/tav_raw_dv_decode_impl.h"

namespace {

constexpr uint32_t kConverterNoMemory = 0xFFFFFFFFu;

bool IsNegative(uint32_t code) { return static_cast<int32_t>(code) < 0; }

// The outcome of one request: its code, and what *bufferBytes becomes.
struct AudioReply {
  uint32_t code;
  bool setsBytes;
  uint32_t bytes;
};

AudioReply Refuse(uint32_t code) { return {code, false, 0}; }
AudioReply Reply(uint32_t code, uint32_t bytes) { return {code, true, bytes}; }

// The nominal length of one frame of stream at two channels: what a frame request that
// delivers nothing reports.
uint32_t NominalFrameBytes(const CDvAudioStream& stream) {
  return stream.audioSamplesPerFrame * 4u;
}

// One request, as the steps below serve it.
class AudioRequest {
 public:
  AudioRequest(CTavRawDvDecodeImpl& decoder, int64_t startSample, uint32_t sampleCount,
               uint8_t* buffer, uint32_t bufferBytes, uint32_t outputChannels, uint32_t streamIndex,
               bool sampleAccurate)
      : d_(decoder),
        startSample_(startSample),
        sampleCount_(sampleCount),
        buffer_(buffer),
        bufferBytes_(bufferBytes),
        outputChannels_(outputChannels),
        i_(streamIndex),
        sampleAccurate_(sampleAccurate) {}

  AudioReply Serve() {
    AudioReply refused = {TAV_OK, false, 0};
    if (!CheckRequest(&refused)) return refused;
    const uint32_t prepared = PrepareConversion();
    if (prepared != TAV_OK) return Refuse(prepared);
    uint32_t n = sampleCount_;
    uint32_t delivered = 0;
    uint32_t result = TAV_OK;
    if (sampleAccurate_) {
      result = ReadRange(&delivered);
    } else {
      const AudioReply frame = ReadFrameAudio(&n, &delivered);
      if (frame.setsBytes) return frame;
      result = frame.code;
    }
    if (!convert_ || delivered == 0) return Reply(result, delivered);
    return Convert(n, result);
  }

 private:
  // The request check: a stream that can be served, a position, a channel count that can be
  // made, and room in the host's buffer for all the request may deliver.
  bool CheckRequest(AudioReply* refused) {
    // Nothing is served before a probe, or for an index that names no slot at all.
    if (i_ >= kAudioSlots || d_.frameSize == 0) return Stop(refused, Refuse(TAV_E_AUDIO_STREAM));
    const CDvAudioStream& stream = d_.audio[i_];
    if (!sampleAccurate_ && d_.streamParam.audioStreamCount == 0) {
      return Stop(refused, Reply(TAV_E_NO_AUDIO, NominalFrameBytes(stream)));
    }
    if (i_ >= d_.audioSlotCount || i_ >= d_.streamParam.audioStreamCount ||
        stream.audioChannels == 0 || stream.audioSampleRate == 0 || d_.samplesPerBlock == 0 ||
        stream.frameSampleCounts == nullptr) {
      return Stop(refused, Refuse(TAV_E_AUDIO_STREAM));
    }
    if (startSample_ < 0) return Stop(refused, Reply(TAV_E_AUDIO_RANGE, 0));

    const uint32_t streamChannels = stream.audioChannels;
    if (streamChannels != outputChannels_) {
      if (!(streamChannels == 1 && outputChannels_ == 2) && outputChannels_ != 1) {
        return Stop(refused, Refuse(TAV_E_CHANNELS));
      }
      convert_ = true;
    }
    // What the request delivers must fit in the host's buffer before anything is written: the
    // exact range, or in frame mode a whole frame of the densest stream.
    const uint64_t deliveredSamples = sampleAccurate_ ? sampleCount_ : kDvMaxSamplesPerFrame;
    const uint64_t needed = deliveredSamples * outputChannels_ * 2u;
    if (buffer_ == nullptr || needed > bufferBytes_) {
      return Stop(refused, Refuse(TAV_E_BUFFER_TOO_SMALL));
    }
    target_ = buffer_;
    targetBytes_ = bufferBytes_;
    return true;
  }

  static bool Stop(AudioReply* refused, AudioReply reply) {
    *refused = reply;
    return false;
  }

  // Converter preparation: the samples go to the conversion buffer, and the converter is set
  // up from the stream's channels to the host's.
  uint32_t PrepareConversion() {
    if (!convert_) return TAV_OK;
    // The engine never decodes a frame into less than a whole frame's room.
    uint64_t convertSamples = sampleCount_;
    if (!sampleAccurate_ && convertSamples < kDvMaxSamplesPerFrame) {
      convertSamples = kDvMaxSamplesPerFrame;
    }
    const uint64_t convertBytes = convertSamples * d_.audio[i_].audioBytesPerSample;
    if (convertBytes > 0xFFFFFFFFu) return TAV_E_MEMORY;
    uint8_t* convertBuffer = nullptr;
    if (!d_.audioConvertBuffer.Initialize(&convertBuffer, static_cast<uint32_t>(convertBytes),
                                          16)) {
      return TAV_E_MEMORY;
    }
    TAV_AUCONV_PARAM destination = {};
    destination.channels = outputChannels_;
    destination.channelLayout =
        outputChannels_ == 1 ? TAV_CHANNEL_LAYOUT_MONO : TAV_CHANNEL_LAYOUT_STEREO;
    destination.sampleRate = d_.audioSourceParam.sampleRate;
    destination.bitsPerSample = 16;
    if (d_.audioConverter.Init(d_.audioSourceParam, destination, TAV_AUCONV_DOWNMIX_AVERAGE) != 0) {
      return TAV_E_CHANNELS;
    }
    target_ = convertBuffer;
    targetBytes_ = static_cast<uint32_t>(convertBytes);
    return TAV_OK;
  }

  // The sample-accurate read: the exact range, through the frame cache.
  uint32_t ReadRange(uint32_t* delivered) {
    const CDvAudioStream& stream = d_.audio[i_];
    uint32_t written = targetBytes_;
    const uint32_t result = d_.ReadAudioSamples(i_, startSample_, sampleCount_, target_, &written,
                                                stream.audioChannels);
    *delivered = IsNegative(result) ? 0 : written;
    // A shortened range converts with silence in place of what the file did not hold.
    if (convert_ && *delivered != 0) {
      const uint32_t full = sampleCount_ * stream.audioBytesPerSample;
      if (*delivered < full) std::memset(target_ + *delivered, 0, full - *delivered);
    }
    return result;
  }

  // The frame read: the whole audio of the frame that holds the position. A reply that sets
  // the bytes ends the request; otherwise its code is the engine's and *n the samples.
  AudioReply ReadFrameAudio(uint32_t* n, uint32_t* delivered) {
    const CDvAudioStream& stream = d_.audio[i_];
    uint8_t* frame = nullptr;
    if (!d_.audioReadBuffer.Initialize(&frame, d_.frameSize, 16)) return Reply(TAV_E_MEMORY, 0);
    const int64_t rateNum = d_.streamParam.frameRateNum;
    const int64_t rateDen = d_.streamParam.frameRateDen;
    if (rateDen == 0 || startSample_ > INT64_MAX / (rateNum == 0 ? 1 : rateNum)) {
      return Reply(TAV_E_READ, 0);
    }
    const int64_t f = ((startSample_ * rateNum) / stream.audioSampleRate) / rateDen;
    const uint32_t read = d_.ReadFrame(f, frame);
    // A frame held at another system's size records none of this stream: its code, and the
    // frame's nominal length, as for a frame without audio.
    if (read == TAV_E_ENGINE_SYSTEM_MISMATCH) return Reply(read, NominalFrameBytes(stream));
    if (read != TAV_OK) return Reply(TAV_E_READ, 0);
    const TAV_DV_AUDIO_PARAM& param = d_.streamParam.audio[i_];
    const uint32_t result = d_.engine->GetAudioSamples(
        frame, target_, n, static_cast<uint32_t>(d_.is625), i_, param.channels, param.sampleRate);
    if (*n > kDvMaxSamplesPerFrame) *n = kDvMaxSamplesPerFrame;
    if (!IsNegative(result)) *delivered = stream.audioChannels * *n * 2u;
    // Nothing was written for a frame without audio.
    if (*delivered == 0) return Reply(result, NominalFrameBytes(stream));
    return {result, false, 0};  // goes on with what was delivered
  }

  // The conversion of n delivered samples into the host's buffer.
  AudioReply Convert(uint32_t n, uint32_t result) {
    const uint32_t outBytes = n * outputChannels_ * 2u;
    uint32_t outLength = 0;
    const uint32_t code = d_.audioConverter.Convert(target_, n, buffer_, outBytes, &outLength);
    if (code == kConverterNoMemory) return Reply(TAV_E_MEMORY, 0);
    if (code != 0) return Reply(TAV_E_AUDIO_STREAMS, 0);
    return Reply(result, outBytes);
  }

  CTavRawDvDecodeImpl& d_;
  const int64_t startSample_;
  const uint32_t sampleCount_;
  uint8_t* const buffer_;
  const uint32_t bufferBytes_;
  const uint32_t outputChannels_;
  const uint32_t i_;
  const bool sampleAccurate_;
  bool convert_ = false;
  uint8_t* target_ = nullptr;  // the host's buffer, or the conversion buffer
  uint32_t targetBytes_ = 0;
};

}  // namespace

uint32_t CTavRawDvDecodeImpl::GetAudio(int64_t startSample, uint32_t sampleCount, uint8_t* buffer,
                                       uint32_t* bufferBytes, uint32_t outputChannels,
                                       uint32_t streamIndex, bool sampleAccurate) {
  if (bufferBytes == nullptr) return TAV_E_BUFFER_TOO_SMALL;
  AudioRequest request(*this, startSample, sampleCount, buffer, *bufferBytes, outputChannels,
                       streamIndex, sampleAccurate);
  const AudioReply reply = request.Serve();
  if (reply.setsBytes) *bufferBytes = reply.bytes;
  return reply.code;
}
