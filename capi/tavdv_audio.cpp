// The audio map of a C API handle: sample counts, sample <-> frame in both modes, segments, and
// exact-mode reads.
#include <algorithm>
#include <cstdint>

#include "audio/recorded_audio.h"
#include "capi/tavdv_decoder.h"

namespace {

uint32_t Capacity32(size_t bytes) {
  return static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
}

// The recorded-audio map of the handle's file, or the code of the pass that failed.
tavdv_result RecordedMap(tavdv_decoder* decoder, const tavrawdv::RecordedAudio** map) {
  return decoder->Impl().RecordedAudioMap(map);
}

bool SyncStream(tavdv_decoder* decoder, uint32_t stream) {
  return stream < decoder->info.audio_stream_count ||
         decoder->Impl().OpenRecordedStream(stream) == TAV_OK;
}

}  // namespace

extern "C" {

tavdv_result tavdv_read_audio_exact(tavdv_decoder* decoder, uint32_t stream, int64_t start_sample,
                                    uint32_t sample_count, uint32_t channels, int16_t* samples,
                                    size_t buffer_bytes, size_t* bytes_written) {
  if (bytes_written != nullptr) *bytes_written = 0;
  if (decoder == nullptr || samples == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    uint32_t bytes = Capacity32(buffer_bytes);
    const uint32_t result = decoder->Impl().ReadExactAudio(
        stream, start_sample, sample_count, reinterpret_cast<uint8_t*>(samples), &bytes, channels);
    if (bytes_written != nullptr) *bytes_written = bytes;
    return result;
  });
}

tavdv_result tavdv_set_audio_rate(tavdv_decoder* decoder, uint32_t sample_rate) {
  if (decoder == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  if (sample_rate != 32000 && sample_rate != 44100 && sample_rate != 48000) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    if (decoder->info.audio_stream_count == 0) return TAVDV_E_AUDIO_STREAM;
    const uint32_t result = decoder->Impl().ServeAudioAt(sample_rate);
    if (result != TAV_OK) return result;
    for (uint32_t i = 0; i < decoder->info.audio_stream_count; ++i) {
      tavdv_audio_stream_info& stream = decoder->info.audio[i];
      stream.sample_rate = sample_rate;
      int64_t length = 0;
      if (decoder->Impl().ClockLength(stream.index, &length) == TAV_OK) {
        stream.total_samples = length;
      }
    }
    return TAVDV_OK;
  });
}

tavdv_result tavdv_audio_sample_count(tavdv_decoder* decoder, uint32_t stream, uint32_t mode,
                                      int64_t* count) {
  if (decoder == nullptr || count == nullptr || mode > TAVDV_AUDIO_EXACT) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *count = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    if (mode == TAVDV_AUDIO_SYNC) {
      if (!SyncStream(decoder, stream)) return TAVDV_E_AUDIO_STREAM;
      if (stream < decoder->info.audio_stream_count) {
        *count = decoder->info.audio[stream].total_samples;
        return TAVDV_OK;
      }
      return decoder->Impl().ClockLength(stream, count);
    }
    const tavrawdv::RecordedAudio* map = nullptr;
    const tavdv_result built = RecordedMap(decoder, &map);
    if (built != TAVDV_OK) return built;
    if (stream >= map->Streams()) return TAVDV_E_AUDIO_STREAM;
    *count = map->Total(stream);
    return TAVDV_OK;
  });
}

tavdv_result tavdv_audio_frame_of_sample(tavdv_decoder* decoder, uint32_t stream, uint32_t mode,
                                         int64_t sample, int64_t* frame) {
  if (decoder == nullptr || frame == nullptr || mode > TAVDV_AUDIO_EXACT) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *frame = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    if (mode == TAVDV_AUDIO_SYNC) {
      if (!SyncStream(decoder, stream)) return TAVDV_E_AUDIO_STREAM;
      int64_t total = 0;
      const uint32_t counted = decoder->Impl().ClockLength(stream, &total);
      if (counted != TAV_OK) return counted;
      if (sample < 0 || sample >= total) return TAVDV_E_AUDIO_RANGE;
      int64_t first = 0;
      const uint32_t located = decoder->Impl().LocateAudioFrame(stream, sample, frame, &first);
      // The engine's own codes only say a frame's count was not readable; it was still placed.
      if (located == TAVDV_E_READ || located == TAVDV_E_MEMORY) return located;
      return TAVDV_OK;
    }
    const tavrawdv::RecordedAudio* map = nullptr;
    const tavdv_result built = RecordedMap(decoder, &map);
    if (built != TAVDV_OK) return built;
    if (stream >= map->Streams()) return TAVDV_E_AUDIO_STREAM;
    if (sample < 0 || sample >= map->Total(stream)) return TAVDV_E_AUDIO_RANGE;
    *frame = map->FrameOf(stream, sample);
    return TAVDV_OK;
  });
}

tavdv_result tavdv_audio_frame_samples(tavdv_decoder* decoder, uint32_t stream, uint32_t mode,
                                       int64_t frame, int64_t* first_sample, uint32_t* count) {
  if (decoder == nullptr || first_sample == nullptr || count == nullptr ||
      mode > TAVDV_AUDIO_EXACT) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *first_sample = 0;
  *count = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    if (mode == TAVDV_AUDIO_SYNC) {
      if (!SyncStream(decoder, stream)) return TAVDV_E_AUDIO_STREAM;
      return decoder->Impl().ClockFrameSpan(stream, frame, first_sample, count);
    }
    const tavrawdv::RecordedAudio* map = nullptr;
    const tavdv_result built = RecordedMap(decoder, &map);
    if (built != TAVDV_OK) return built;
    if (stream >= map->Streams()) return TAVDV_E_AUDIO_STREAM;
    if (frame < 0 || frame >= map->Frames()) return TAVDV_E_AUDIO_RANGE;
    *first_sample = map->FirstSample(stream, frame);
    *count = map->Count(stream, frame);
    return TAVDV_OK;
  });
}

tavdv_result tavdv_audio_segments(tavdv_decoder* decoder, tavdv_audio_segment* segments,
                                  size_t capacity, size_t* count) {
  if (decoder == nullptr || count == nullptr || (segments == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *count = 0;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    const tavrawdv::RecordedAudio* map = nullptr;
    const tavdv_result built = RecordedMap(decoder, &map);
    if (built != TAVDV_OK) return built;
    const auto& found = map->Segments();
    *count = found.size();
    if (capacity < found.size()) return TAVDV_E_BUFFER_TOO_SMALL;
    for (size_t k = 0; k < found.size(); ++k) {
      const tavrawdv::AudioSegment& s = found[k];
      tavdv_audio_segment& out = segments[k];
      out.first_frame = s.firstFrame;
      out.last_frame = s.lastFrame;
      out.sample_rate = s.mode.sampleRate;
      out.streams = s.mode.pairs;
      out.quantization_bits = s.mode.pairs != 0 ? s.mode.bits : 0;
      out.locked = s.mode.locked ? 1u : 0u;
    }
    return TAVDV_OK;
  });
}

}  // extern "C"
