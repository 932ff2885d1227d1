// DV pictures from our decoder, converted to the pixel formats by our conversions.
#include "engine/dv_video_decoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/dv_pixel_convert.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"

namespace dvvideo {
namespace {

constexpr uint32_t kMaxLuma = 720 * 576;
constexpr uint32_t kMaxChroma = 360 * 576;  // the largest chroma plane (4:2:2)

}  // namespace

uint32_t PictureSize(uint32_t pixelFormat, bool is625) {
  // The host's sizes, less the raw frame: the decoder produces pictures only.
  return pixelFormat == TAV_PIXEL_RAW_DV ? 0 : tav::PictureSize(pixelFormat, is625);
}

CDvVideoDecoder::CDvVideoDecoder(int threads) : picture_(threads) {}

CDvVideoDecoder::~CDvVideoDecoder() = default;

bool CDvVideoDecoder::PreparePlanes() {
  if (!planes_) planes_.reset(new (std::nothrow) uint8_t[kMaxLuma + 2 * kMaxChroma]);
  return planes_ != nullptr;
}

uint32_t CDvVideoDecoder::DecodeOnly(const uint8_t* frame, dvdif::System system, bool* concealed) {
  *concealed = false;
  if (!PreparePlanes()) return TAV_E_ENGINE_MEMORY;
  const DvChroma chroma = ChromaOf(frame, system);
  const DvPlaneTargets targets{planes_.get(), planes_.get() + kMaxLuma,
                               planes_.get() + kMaxLuma + kMaxChroma, kWidth, ChromaWidth(chroma)};
  *concealed = picture_.Decode(frame, system, targets);
  return 0;
}

uint32_t CDvVideoDecoder::Decode(const uint8_t* frame, dvdif::System system, uint32_t pixelFormat,
                                 uint8_t* dest, bool* concealed) {
  *concealed = false;
  const bool is625 = system.is625;
  if (PictureSize(pixelFormat, is625) == 0) return TAV_E_ENGINE_PIXEL_FORMAT;
  const DvChroma chroma = ChromaOf(frame, system);
  const uint32_t height = Height(is625);
  const bool planar = pixelFormat == TAV_PIXEL_I420 || pixelFormat == TAV_PIXEL_YV12;
  if (planar && chroma == DvChroma::k420) {
    // The decoder's own planes are the picture: straight into the host's buffer.
    uint8_t* u = dest + kWidth * height;
    uint8_t* v = u + kWidth * height / 4;
    if (pixelFormat == TAV_PIXEL_YV12) std::swap(u, v);
    *concealed = picture_.Decode(frame, system, DvPlaneTargets{dest, u, v, kWidth, kWidth / 2});
    return 0;
  }
  const uint32_t decoded = DecodeOnly(frame, system, concealed);
  if (decoded != 0) return decoded;
  const DvPlanes planes{planes_.get(),
                        planes_.get() + kMaxLuma,
                        planes_.get() + kMaxLuma + kMaxChroma,
                        kWidth,
                        ChromaWidth(chroma),
                        kWidth,
                        height,
                        chroma};
  return ConvertPlanes(planes, pixelFormat, dest);
}

}  // namespace dvvideo
