// The family's audio, DIF channel by DIF channel.
#include "engine/dv_family_audio.h"

#include "engine/dv_audio.h"
#include "interface/tav_raw_dv_decode.h"

namespace dvaudio {
namespace {

const uint8_t* ChannelFrame(const uint8_t* frame, dvdif::System system, uint32_t channel) {
  return frame + static_cast<size_t>(channel) * dvdif::ChannelSize(system);
}

}  // namespace

bool ReadsAudioOf(dvdif::Family family) { return family != dvdif::Family::kHd720; }

bool DescribeStreams(const uint8_t* frame, dvdif::System system, TAV_DV_STREAM_PARAM* param) {
  if (system.family == dvdif::Family::kDv25) return DescribeStreams(frame, system.is625, param);
  param->audioStreamCount = 0;
  // Audio the engine does not read is no stream.
  if (frame == nullptr || !ReadsAudioOf(system.family)) return false;
  TAV_DV_AUDIO_PARAM pairs[4] = {};
  bool described = false;
  uint32_t streams = 0;
  int firstAudible = -1;
  for (uint32_t c = 0; c < dvdif::Channels(system); ++c) {
    TAV_DV_STREAM_PARAM one{};
    described |= DescribeStreams(ChannelFrame(frame, system, c), system.is625, &one);
    if (one.audioStreamCount == 0) continue;
    pairs[c] = one.audio[0];
    if (firstAudible < 0) firstAudible = static_cast<int>(c);
    streams = c + 1;
  }
  for (uint32_t c = 0; c < streams; ++c) {
    param->audio[c] = pairs[c].channels != 0 ? pairs[c] : pairs[firstAudible];
  }
  param->audioStreamCount = streams;
  return described;
}

uint32_t SampleCount(const uint8_t* frame, dvdif::System system, uint32_t streamIndex,
                     uint32_t* count) {
  if (system.family == dvdif::Family::kDv25) {
    return SampleCount(frame, system.is625, streamIndex, count);
  }
  if (streamIndex >= dvdif::Channels(system) || frame == nullptr) {
    if (count != nullptr) *count = 0;
    return TAV_E_ENGINE_NO_AUDIO;
  }
  return SampleCount(ChannelFrame(frame, system, streamIndex), system.is625, 0, count);
}

uint32_t Samples(const uint8_t* frame, dvdif::System system, uint32_t streamIndex,
                 uint32_t channels, uint8_t* dest, uint32_t* count) {
  if (system.family == dvdif::Family::kDv25) {
    return Samples(frame, system.is625, streamIndex, channels, dest, count);
  }
  if (streamIndex >= dvdif::Channels(system) || frame == nullptr) {
    if (count != nullptr) *count = 0;
    return TAV_E_ENGINE_NO_AUDIO;
  }
  return Samples(ChannelFrame(frame, system, streamIndex), system.is625, 0, channels, dest, count);
}

}  // namespace dvaudio
