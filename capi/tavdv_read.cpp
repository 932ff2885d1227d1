// Pictures, raw frames and audio of a C API handle, into the caller's buffers.
#include <algorithm>
#include <cstdint>

#include "capi/tavdv_decoder.h"
#include "interface/tav_raw_dv_helpers.h"

namespace {

static_assert(TAVDV_AUDIO_FRAME_MAX_SAMPLES == tav::kMaxAudioSamplesPerFrame,
              "one frame-mode audio size, two headers");

// The decoder's size arguments are 32-bit; larger buffers are simply more than enough.
uint32_t Capacity32(size_t bytes) {
  return static_cast<uint32_t>(std::min<size_t>(bytes, UINT32_MAX));
}

bool PictureBytes(const tavdv_stream_info& info, uint32_t format, size_t* bytes) {
  *bytes =
      format == TAV_PIXEL_RAW_DV ? info.frame_bytes : tav::PictureSize(format, info.is625 != 0);
  return *bytes != 0;
}

tavdv_result ReadAudio(tavdv_decoder* decoder, uint32_t stream, int64_t start, uint32_t sampleCount,
                       uint32_t channels, int16_t* samples, size_t bufferBytes,
                       size_t* bytesWritten, bool sampleAccurate) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (decoder == nullptr || samples == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    uint32_t bytes = Capacity32(bufferBytes);
    const uint32_t result =
        decoder->decoder->GetAudio(start, sampleCount, reinterpret_cast<uint8_t*>(samples), &bytes,
                                   channels, stream, sampleAccurate);
    // On other failures the decoder's count is not a delivery (TAVDV_E_NO_AUDIO leaves a
    // frame's nominal length there); a range cut short by the file's end delivers its part.
    const bool delivered = !tavdv_failed(result) || result == TAVDV_E_AUDIO_RANGE;
    if (bytesWritten != nullptr && delivered) *bytesWritten = bytes;
    return result;
  });
}

}  // namespace

extern "C" {

tavdv_result tavdv_frame_bytes(const tavdv_decoder* decoder, uint32_t pixel_format, size_t* bytes) {
  if (decoder == nullptr || bytes == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return PictureBytes(decoder->info, pixel_format, bytes) ? TAVDV_OK : TAVDV_E_ENGINE_PIXEL_FORMAT;
}

tavdv_result tavdv_read_frame(tavdv_decoder* decoder, int64_t frame, uint32_t pixel_format,
                              void* buffer, size_t buffer_bytes, uint32_t* decode_info) {
  if (decoder == nullptr || buffer == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  size_t needed = 0;
  if (!PictureBytes(decoder->info, pixel_format, &needed)) return TAVDV_E_ENGINE_PIXEL_FORMAT;
  if (buffer_bytes < needed) return TAVDV_E_BUFFER_TOO_SMALL;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    // The decoder is given the picture's size, whatever the buffer's: pulldown removal sizes
    // its working pictures by it, and nothing may land past the picture.
    uint32_t size = Capacity32(needed);
    uint32_t format = pixel_format;
    uint32_t flags = 0;
    const uint32_t result = decoder->decoder->GetVideoFrame(frame, static_cast<uint8_t*>(buffer),
                                                            &size, &format, &flags);
    if (decode_info != nullptr) *decode_info = result == TAV_OK ? flags : 0;
    return result;
  });
}

tavdv_result tavdv_read_raw_frame(tavdv_decoder* decoder, int64_t frame, void* buffer,
                                  size_t buffer_bytes) {
  if (decoder == nullptr || buffer == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  if (buffer_bytes < decoder->info.frame_bytes) return TAVDV_E_BUFFER_TOO_SMALL;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    return decoder->decoder->ReadRawFrame(frame, static_cast<uint8_t*>(buffer));
  });
}

tavdv_result tavdv_read_audio(tavdv_decoder* decoder, uint32_t stream, int64_t start_sample,
                              uint32_t sample_count, uint32_t channels, int16_t* samples,
                              size_t buffer_bytes, size_t* bytes_written) {
  return ReadAudio(decoder, stream, start_sample, sample_count, channels, samples, buffer_bytes,
                   bytes_written, true);
}

tavdv_result tavdv_read_audio_frame(tavdv_decoder* decoder, uint32_t stream, int64_t sample,
                                    uint32_t channels, int16_t* samples, size_t buffer_bytes,
                                    size_t* bytes_written) {
  return ReadAudio(decoder, stream, sample, 0, channels, samples, buffer_bytes, bytes_written,
                   false);
}

}  // extern "C"
