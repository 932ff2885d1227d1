// DV pictures from our decoder, converted to the pixel formats by our conversions.
#include "engine/dv_video_decoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/dv_conceal.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_noise_check.h"
#include "engine/dv_pixel_convert.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"

namespace dvvideo {
namespace {

constexpr uint32_t kMaxLuma = 720 * 576;
constexpr uint32_t kMaxChroma = 360 * 576;  // the largest chroma plane (4:2:2)

DvPlaneTargets PlaneTargets(uint8_t* planes, DvChroma chroma) {
  return DvPlaneTargets{planes, planes + kMaxLuma, planes + kMaxLuma + kMaxChroma, kWidth,
                        ChromaWidth(chroma)};
}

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

void CDvVideoDecoder::Conceal(dvdif::System system, DvChroma chroma, const DvPlaneTargets& targets,
                              ITavDvFrameHistory* history, ConcealCounts* counts) {
  const uint32_t macroblocks = MacroblockCount(system);
  const MacroblockPlace* places = MacroblockPlaces(chroma, system.is625);
  FindNoiseInDamagedSegments(targets, Height(system.is625), places, macroblocks, lost_);
  for (uint32_t n = 0; n < macroblocks; ++n) counts->lost += lost_[n] != 0 ? 1 : 0;
  if (counts->lost == 0) return;
  const ConcealedPicture picture{targets, chroma, Height(system.is625), places, macroblocks};
  const uint8_t* previous = history != nullptr ? history->EarlierFrame(1) : nullptr;
  DvChroma previousChroma = chroma;  // a frame without headers is taken to be of the same
  if (previous != nullptr && dvcheck::CheckFrameToDecode(previous, system, nullptr) == 0 &&
      (!HeaderChroma(previous, system, &previousChroma) || previousChroma == chroma)) {
    if (!referencePlanes_) {
      referencePlanes_.reset(new (std::nothrow) uint8_t[kMaxLuma + 2 * kMaxChroma]);
    }
    if (referencePlanes_) {
      const DvPlaneTargets reference = PlaneTargets(referencePlanes_.get(), chroma);
      picture_.Decode(previous, system, chroma, reference, referenceLost_);
      counts->fromPrevious = ConcealFromReference(picture, lost_, reference, referenceLost_);
    }
  }
  if (counts->fromPrevious < counts->lost) ConcealFromNeighbours(picture, lost_);
}

uint32_t CDvVideoDecoder::Decode(const uint8_t* frame, dvdif::System system, DvChroma chroma,
                                 uint32_t pixelFormat, uint8_t* dest, ITavDvFrameHistory* history,
                                 bool* concealed, ConcealCounts* counts) {
  *concealed = false;
  *counts = ConcealCounts{};
  const bool is625 = system.is625;
  if (PictureSize(pixelFormat, is625) == 0) return TAV_E_ENGINE_PIXEL_FORMAT;
  const uint32_t height = Height(is625);
  const bool planar = pixelFormat == TAV_PIXEL_I420 || pixelFormat == TAV_PIXEL_YV12;
  if (planar && chroma == DvChroma::k420) {
    // The decoder's own planes are the picture: straight into the host's buffer.
    uint8_t* u = dest + kWidth * height;
    uint8_t* v = u + kWidth * height / 4;
    if (pixelFormat == TAV_PIXEL_YV12) std::swap(u, v);
    const DvPlaneTargets targets{dest, u, v, kWidth, kWidth / 2};
    *concealed = picture_.Decode(frame, system, chroma, targets, lost_);
    if (*concealed) Conceal(system, chroma, targets, history, counts);
    return 0;
  }
  if (!PreparePlanes()) return TAV_E_ENGINE_MEMORY;
  const DvPlaneTargets targets = PlaneTargets(planes_.get(), chroma);
  *concealed = picture_.Decode(frame, system, chroma, targets, lost_);
  if (*concealed) Conceal(system, chroma, targets, history, counts);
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
