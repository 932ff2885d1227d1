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
  *bytes = format == TAV_PIXEL_RAW_DV ? info.frame_bytes
                                      : tav::PictureSize(format, info.width, info.height);
  return *bytes != 0;
}

// A position that the decoder's frame mode, which maps positions to frames by the nominal
// rate, takes to frame f: half a frame into it.
int64_t NominalPositionIn(const CTavRawDvDecodeImpl& d, uint32_t rate, int64_t f) {
  const int64_t num = d.streamParam.frameRateNum;
  const int64_t den = d.streamParam.frameRateDen;
  if (num == 0 || f < 0 || f > INT64_MAX / (4 * int64_t{rate} * (den == 0 ? 1 : den))) return -1;
  return ((2 * f + 1) * rate * den) / (2 * num);
}

// The frame-mode position that serves the frame holding sample on the frame clock; sample
// itself when the clock cannot place it (the decoder then answers as it would).
int64_t FramePosition(tavdv_decoder* decoder, uint32_t stream, int64_t sample) {
  if (stream >= decoder->info.audio_stream_count || sample < 0) return sample;
  CTavRawDvDecodeImpl& d = decoder->Impl();
  int64_t f = 0;
  int64_t first = 0;
  const uint32_t located = d.LocateAudioFrame(stream, sample, &f, &first);
  if (located == TAV_E_READ || located == TAV_E_MEMORY || located == TAV_E_AUDIO_STREAM ||
      located == TAV_E_AUDIO_RANGE) {
    return sample;
  }
  const int64_t position = NominalPositionIn(d, decoder->info.audio[stream].sample_rate, f);
  return position >= 0 ? position : sample;
}

tavdv_result ReadAudio(tavdv_decoder* decoder, uint32_t stream, int64_t start, uint32_t sampleCount,
                       uint32_t channels, int16_t* samples, size_t bufferBytes,
                       size_t* bytesWritten, bool sampleAccurate) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  if (decoder == nullptr || samples == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    // A pair that only later segments record is served once asked for.
    if (stream >= decoder->info.audio_stream_count && stream < TAVDV_MAX_AUDIO_STREAMS &&
        decoder->info.audio_stream_count > 0) {
      static_cast<void>(decoder->Impl().OpenRecordedStream(stream));
    }
    uint32_t bytes = Capacity32(bufferBytes);
    const int64_t position = sampleAccurate ? start : FramePosition(decoder, stream, start);
    const uint32_t result =
        decoder->decoder->GetAudio(position, sampleCount, reinterpret_cast<uint8_t*>(samples),
                                   &bytes, channels, stream, sampleAccurate);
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
