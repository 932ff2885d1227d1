// The C API's view of the frame source: the container, the system stretches, frames at their
// own size.
#include "capi/tavdv_decoder.h"
#include "interface/tav_frame_source.h"
#include "interface/tavdv.h"

tavdv_result tavdv_get_source_info(const tavdv_decoder* decoder, tavdv_source_info* info) {
  if (decoder == nullptr || info == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  TAV_SOURCE_INFO source;
  const uint32_t rc = TavGetSourceInfo(decoder->decoder, &source);
  if (rc != TAV_OK) return rc;
  *info = tavdv_source_info{};
  info->container = source.container;
  info->frame_index = source.frameIndex;
  info->avi_type = source.aviType;
  info->audio_tracks = source.containerAudioTracks;
  info->skipped_bytes = source.skippedBytes;
  info->trailing_bytes = source.trailingBytes;
  info->stray_header_frames = source.strayHeaderFrames;
  info->system_segments = source.segmentCount;
  info->pcm_channels = source.pcmChannels;
  info->pcm_sample_rate = source.pcmSampleRate;
  info->pcm_bits = source.pcmBits;
  info->pcm_samples = source.pcmSamples;
  return TAVDV_OK;
}

tavdv_result tavdv_system_segments(const tavdv_decoder* decoder, tavdv_system_segment* segments,
                                   size_t capacity, size_t* count) {
  if (decoder == nullptr || count == nullptr || (segments == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *count = 0;
  TAV_SOURCE_INFO source;
  const uint32_t rc = TavGetSourceInfo(decoder->decoder, &source);
  if (rc != TAV_OK) return rc;
  *count = source.segmentCount;
  if (capacity < source.segmentCount) return TAVDV_E_BUFFER_TOO_SMALL;
  for (uint32_t i = 0; i < source.segmentCount; ++i) {
    TAV_SOURCE_SEGMENT s;
    const uint32_t got = TavGetSourceSegment(decoder->decoder, i, &s);
    if (got != TAV_OK) return got;
    segments[i] = tavdv_system_segment{s.firstFrame, s.frameCount, s.frameSize, s.is625};
  }
  return TAVDV_OK;
}

tavdv_result tavdv_read_source_frame(tavdv_decoder* decoder, int64_t frame, void* buffer,
                                     size_t buffer_bytes, size_t* frame_bytes) {
  if (decoder == nullptr || frame_bytes == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *frame_bytes = 0;
  const uint32_t capacity =
      buffer_bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(buffer_bytes);
  uint32_t bytes = 0;
  const uint32_t rc = TavReadSourceFrame(decoder->decoder, frame, static_cast<uint8_t*>(buffer),
                                         buffer == nullptr ? 0 : capacity, &bytes);
  *frame_bytes = bytes;
  return rc;
}
