// The former picture decoding, kept to compare against in the benchmarks: libavcodec's DV
// decoder and libswscale's conversion to the engine's pixel formats (TAV_PIXEL_FORMAT 1..6, 8,
// 9). One object serves one thread at a time.
#ifndef TAVDV_ENGINE_LEGACY_DV_LIBAV_VIDEO_DECODER_H_
#define TAVDV_ENGINE_LEGACY_DV_LIBAV_VIDEO_DECODER_H_

#include <cstdint>

#include "engine/dv_dif.h"
#include "engine/dv_planes.h"
#include "platform/tav_dv_engine.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVBufferRef;
struct SwsContext;

namespace dvvideo {

constexpr uint32_t kWidth = 720;
inline uint32_t Height(bool is625) { return is625 ? 576u : 480u; }

// Bytes of a decoded picture in the format (tight rows), or 0 for a format that the decoder
// does not produce (7 and unknown codes).
uint32_t PictureSize(uint32_t pixelFormat, bool is625);
// The engine's calls: 25 Mb/s pictures only are decoded here, all 720 wide.
inline uint32_t Width(dvdif::System) { return kWidth; }
inline uint32_t Height(dvdif::System system) { return Height(system.is625); }
inline uint32_t PictureSize(uint32_t pixelFormat, dvdif::System system) {
  return PictureSize(pixelFormat, system.is625);
}

// What concealment filled in one picture (nothing here: libavcodec conceals on its own).
struct ConcealCounts {
  uint32_t lost = 0;
  uint32_t fromPrevious = 0;
};

class CDvVideoDecoder {
 public:
  // threads: slice threads of the decoder; 0 lets libavcodec pick one per core.
  explicit CDvVideoDecoder(int threads);
  ~CDvVideoDecoder();
  CDvVideoDecoder(const CDvVideoDecoder&) = delete;
  CDvVideoDecoder& operator=(const CDvVideoDecoder&) = delete;

  // Decodes a frame of FrameSize(is625) bytes (already checked to be a DV frame of that system)
  // into dest, PictureSize(pixelFormat, is625) bytes, top-down with tight rows. YUV to RGB is
  // BT.601 with limited-range input; chroma is resampled by libswscale (bicubic, its default
  // chroma placement), exactly as the ffmpeg program converts the same frame, and 4:2:0
  // pictures reach I420/YV12 unchanged. *concealed is set when libavcodec reported damage.
  // Codes: 0; TAV_E_ENGINE_MEMORY (no decoder, scaler or buffer); TAV_E_ENGINE_DECODE (the
  // decoder produced no picture of the system's size); TAV_E_ENGINE_PIXEL_FORMAT.
  uint32_t Decode(const uint8_t* frame, bool is625, uint32_t pixelFormat, uint8_t* dest,
                  bool* concealed);

  // Only decodes (no conversion): 0, TAV_E_ENGINE_MEMORY or TAV_E_ENGINE_DECODE.
  uint32_t DecodeOnly(const uint8_t* frame, bool is625, bool* concealed);

  // The engine's calls: 25 Mb/s frames only (TAV_E_ENGINE_DECODE for the others).
  uint32_t Decode(const uint8_t* frame, dvdif::System system, uint32_t pixelFormat, uint8_t* dest,
                  bool* concealed) {
    *concealed = false;
    return system.family == dvdif::Family::kDv25
               ? Decode(frame, system.is625, pixelFormat, dest, concealed)
               : 0x83000005u;
  }
  // The same; libavcodec has no use for the frames before or a chosen sampling.
  uint32_t Decode(const uint8_t* frame, dvdif::System system, DvChroma, uint32_t pixelFormat,
                  uint8_t* dest, ITavDvFrameHistory*, bool* concealed, ConcealCounts* counts) {
    *counts = ConcealCounts{};
    return Decode(frame, system, pixelFormat, dest, concealed);
  }
  uint32_t DecodeOnly(const uint8_t* frame, dvdif::System system, bool* concealed) {
    *concealed = false;
    return system.family == dvdif::Family::kDv25 ? DecodeOnly(frame, system.is625, concealed)
                                                 : 0x83000005u;
  }

 private:
  uint32_t Open();
  uint32_t Convert(bool is625, uint32_t pixelFormat, uint8_t* dest);

  int threads_;
  AVCodecContext* codec_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVBufferRef* input_ = nullptr;  // the frame's bytes plus libavcodec's zeroed padding
  SwsContext* scaler_ = nullptr;
};

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_LEGACY_DV_LIBAV_VIDEO_DECODER_H_
