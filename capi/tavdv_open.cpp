// tavdv_open, tavdv_close and tavdv_get_stream_info: a handle hosts one decoder, created and
// probed at open, so that every later call finds the stream known.
#include <memory>
#include <new>
#include <string>

#include "capi/tavdv_decoder.h"
#include "capi/utf8_path.h"
#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_cadence.h"
#include "interface/tav_raw_dv_helpers.h"

namespace {

tavdv_result Probe(CTavRawDvDecode* decoder, tavdv_stream_info* out) {
  TAV_STREAM_INFO* raw = nullptr;
  const uint32_t result = decoder->GetStreamInfo(&raw);
  if (result != TAV_OK) return result;
  const tav::StreamInfoPtr info(raw, tav::StreamInfoDeleter{decoder});
  if (info->videoStreams.size() != 1) return TAVDV_E_ENGINE_UNSUPPORTED;
  const TAV_VIDEO_STREAM_INFO& video = *info->videoStreams[0];

  tavdv_stream_info filled = {};
  filled.duration_ms = info->durationMs;
  filled.bit_rate = info->bitRate;
  filled.width = video.imageWidth;
  filled.height = video.imageHeight;
  filled.frame_rate_num = video.frameRateNum;
  filled.frame_rate_den = video.frameRateDen;
  filled.frame_count = video.frameCount;
  filled.source_frame_count = video.frameCount;
  filled.frame_bytes = tav::FrameSize(video);
  filled.is625 = video.is625 != 0 ? 1u : 0u;
  filled.wide = video.videoAttr1 == TAV_VIDEO_ASPECT_16_9 ? 1u : 0u;
  filled.chroma_420 = video.videoAttr2 == TAV_VIDEO_CHROMA_420 ? 1u : 0u;
  filled.chroma_422 = video.videoAttr2 == TAV_VIDEO_CHROMA_422 ? 1u : 0u;
  // 720-line frames are two DIF channels at twice the frame rate.
  filled.megabits = 25u * (filled.frame_bytes / tav::FrameSize(video.is625 != 0)) *
                    (video.imageHeight == 720 ? 2u : 1u);
  filled.display_width = tav::DisplayWidth(video);
  filled.display_height = tav::DisplayHeight(video);
  // The probe keeps pulldown removal on only where it applies; the film rate shows it.
  filled.pulldown_removed = video.frameRateNum == 24000 ? 1u : 0u;
  // The whole frames' bits over their exact duration, at the file's own rate (the 525/60 rate
  // under pulldown removal): the frame count cancels out.
  const uint64_t frameBits = static_cast<uint64_t>(filled.frame_bytes) * 8;
  const uint64_t num = filled.pulldown_removed != 0 ? 30000u : video.frameRateNum;
  const uint64_t den = filled.pulldown_removed != 0 ? 1001u : video.frameRateDen;
  filled.exact_bit_rate = video.frameCount == 0 || den == 0
                              ? 0u
                              : static_cast<uint32_t>((frameBits * num + den / 2) / den);
  for (const TAV_AUDIO_STREAM_INFO* audio : info->audioStreams) {
    if (filled.audio_stream_count == TAVDV_MAX_AUDIO_STREAMS) break;
    tavdv_audio_stream_info& stream = filled.audio[filled.audio_stream_count++];
    stream.index = audio->index;
    stream.channels = audio->channels;
    stream.sample_rate = audio->sampleRate;
    stream.quantization_bits = audio->audioAttr1;
    stream.locked = audio->audioAttr2 == TAV_AUDIO_LOCKED ? 1u : 0u;
    stream.channel_layout = audio->channelLayout;
    stream.duration_ms = audio->durationMs;
    stream.total_samples = audio->totalSamples;
  }
  *out = filled;
  return TAVDV_OK;
}

// The record's count is nominal (samples per frame x frames); a host gets the positions the
// frame clock really gives, so that asking for all of them succeeds. A stream whose end
// cannot be placed keeps the nominal count.
void CountDeliverableSamples(tavdv_decoder* handle) {
  for (uint32_t i = 0; i < handle->info.audio_stream_count; ++i) {
    int64_t length = 0;
    if (handle->Impl().ClockLength(handle->info.audio[i].index, &length) == TAV_OK) {
      handle->info.audio[i].total_samples = length;
    }
  }
}

// The decoder the settings ask for; with FIND_CADENCE, *segments receives the map found.
uint32_t CreateDecoder(const std::wstring& path, const TAV_OPEN_MODE& mode,
                       const tavdv_open_settings& settings, CTavRawDvDecode** created,
                       std::vector<TAV_CADENCE_SEGMENT>* segments) {
  if (settings.frame_rate_mode != TAVDV_FRAMERATE_FIND_CADENCE) {
    return TavCreateRawDvDecodeAtPhase(created, path.c_str(), mode,
                                       static_cast<TAV_FRAMERATE_MODE>(settings.frame_rate_mode),
                                       settings.pulldown_phase);
  }
  TAV_CADENCE_MAP* found = nullptr;
  const uint32_t searched = TavFindCadenceSegments(path.c_str(), &found);
  if (searched != TAV_OK) return searched;
  const std::unique_ptr<TAV_CADENCE_MAP, void (*)(TAV_CADENCE_MAP*)> map(found,
                                                                         TavReleaseCadenceMap);
  segments->assign(found->segments, found->segments + found->count);
  return TavCreateRawDvDecodeWithCadence(created, path.c_str(), mode, found);
}

tavdv_result Open(tavdv_decoder** decoder, const char* path, const tavdv_open_settings& settings) {
  if (settings.pulldown_phase < -1 || settings.pulldown_phase > 4 ||
      settings.frame_rate_mode > TAVDV_FRAMERATE_FIND_CADENCE) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  std::wstring wide;
  if (!tavdv_capi::Utf8ToWide(path, &wide)) return TAVDV_E_OPEN;

  TAV_OPEN_MODE mode = {};
  mode.openFlag = settings.random_access != 0 ? 1 : 0;
  CTavRawDvDecode* raw = nullptr;
  std::vector<TAV_CADENCE_SEGMENT> found;
  const uint32_t created = CreateDecoder(wide, mode, settings, &raw, &found);
  if (created != TAV_OK) return created;
  tav::DecoderPtr hosted(raw);

  std::unique_ptr<tavdv_decoder> handle(new (std::nothrow) tavdv_decoder(hosted.get()));
  if (handle == nullptr) return TAVDV_E_MEMORY;
  static_cast<void>(hosted.release());  // the handle releases it now

  handle->path = wide;
  const tavdv_result result = Probe(handle->decoder, &handle->info);
  if (result == TAVDV_OK) CountDeliverableSamples(handle.get());
  if (result != TAVDV_OK) return result;
  // The decoder's frame reader counts the file's frames whatever it serves.
  handle->info.source_frame_count = handle->Impl().frameCount;
  // The record's duration (the file's frames at the file's own rate, which the engine's stream
  // parameters keep under pulldown removal too) stops at 32 bits.
  const TAV_DV_STREAM_PARAM& native = handle->Impl().streamParam;
  handle->info.full_duration_ms =
      tav::DurationMs(handle->info.source_frame_count, native.frameRateNum, native.frameRateDen);
  if (settings.frame_rate_mode == TAVDV_FRAMERATE_FIND_CADENCE) {
    handle->cadence = std::move(found);
    handle->cadenceFound = true;
  } else if (handle->info.pulldown_removed != 0) {
    handle->cadence.push_back(
        {0, handle->info.source_frame_count - 1, settings.pulldown_phase, 1.0f});
  }
  *decoder = handle.release();
  return TAVDV_OK;
}

}  // namespace

extern "C" {

tavdv_result tavdv_open(tavdv_decoder** decoder, const char* path,
                        const tavdv_open_settings* settings) {
  if (decoder == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *decoder = nullptr;
  if (path == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  const tavdv_open_settings defaults = TAVDV_OPEN_SETTINGS_DEFAULT;
  return tavdv_capi::Guarded(
      [&] { return Open(decoder, path, settings != nullptr ? *settings : defaults); });
}

void tavdv_close(tavdv_decoder* decoder) {
  try {
    delete decoder;
  } catch (...) {
  }
}

tavdv_result tavdv_get_stream_info(const tavdv_decoder* decoder, tavdv_stream_info* info) {
  if (decoder == nullptr || info == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *info = decoder->info;
  return TAVDV_OK;
}

}  // extern "C"
