// DV pictures from our decoder, converted to the pixel formats by our conversions.
#include "engine/dv_video_decoder.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/dv_conceal.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_hd_macroblock_map.h"
#include "engine/dv_noise_check.h"
#include "engine/dv_pixel_convert.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"

namespace dvvideo {
namespace {

bool Is1080(dvdif::System system) { return system.family == dvdif::Family::kHd1080; }
bool Is720(dvdif::System system) { return system.family == dvdif::Family::kHd720; }
bool IsHd(dvdif::System system) { return Is1080(system) || Is720(system); }

// Bytes of the planes of a picture of the system: a luma plane, then two chroma planes room for
// 4:2:2 (the widest sampling).
size_t LumaBytes(dvdif::System system) { return size_t{Width(system)} * Height(system); }
size_t PlanesBytes(dvdif::System system) { return 2 * LumaBytes(system); }

uint32_t ChromaStride(dvdif::System system, DvChroma chroma) {
  return IsHd(system) ? Width(system) / 2 : ChromaWidth(chroma);
}

}  // namespace

uint32_t Width(dvdif::System system) {
  if (Is720(system)) return kHd720Width;
  return Is1080(system) ? Hd1080Width(system.is625) : kWidth;
}

uint32_t Height(dvdif::System system) {
  if (Is720(system)) return kHd720Height;
  return Is1080(system) ? kHd1080Height : Height(system.is625);
}

uint32_t PictureSize(uint32_t pixelFormat, dvdif::System system) {
  // The host's sizes, less the raw frame: the decoder produces pictures only.
  return tav::PictureSize(pixelFormat, Width(system), Height(system));
}

CDvVideoDecoder::CDvVideoDecoder(int threads) : picture_(threads) {}

CDvVideoDecoder::~CDvVideoDecoder() = default;

bool CDvVideoDecoder::PreparePlanes(std::unique_ptr<uint8_t[]>* planes, size_t* capacity,
                                    dvdif::System system) {
  const size_t needed = PlanesBytes(system);
  if (*planes && *capacity >= needed) return true;
  planes->reset(new (std::nothrow) uint8_t[needed]);
  *capacity = *planes ? needed : 0;
  return *planes != nullptr;
}

DvPlaneTargets CDvVideoDecoder::PlaneTargets(uint8_t* planes, dvdif::System system,
                                             DvChroma chroma) {
  const size_t luma = LumaBytes(system);
  return DvPlaneTargets{planes, planes + luma, planes + luma + luma / 2, Width(system),
                        ChromaStride(system, chroma)};
}

uint32_t CDvVideoDecoder::DecodeOnly(const uint8_t* frame, dvdif::System system, bool* concealed) {
  *concealed = false;
  if (!PreparePlanes(&planes_, &planesCapacity_, system)) return TAV_E_ENGINE_MEMORY;
  const DvPlaneTargets targets = PlaneTargets(planes_.get(), system, ChromaOf(frame, system));
  *concealed = picture_.Decode(frame, system, targets);
  return 0;
}

void CDvVideoDecoder::Conceal(dvdif::System system, DvChroma chroma, const DvPlaneTargets& targets,
                              ITavDvFrameHistory* history, ConcealCounts* counts) {
  const uint32_t macroblocks = MacroblockCount(system);
  const MacroblockPlace* places = MacroblockPlaces(system, chroma);
  const uint32_t width = Width(system);
  const uint32_t height = Height(system);
  FindNoiseInDamagedSegments(targets, width, height, places, macroblocks, lost_);
  for (uint32_t n = 0; n < macroblocks; ++n) counts->lost += lost_[n] != 0 ? 1 : 0;
  if (counts->lost == 0) return;
  const ConcealedPicture picture{targets, chroma, width, height, places, macroblocks};
  const uint8_t* previous = history != nullptr ? history->EarlierFrame(1) : nullptr;
  DvChroma previousChroma = chroma;  // a frame without headers is taken to be of the same
  if (previous != nullptr && dvcheck::CheckFrameToDecode(previous, system, nullptr) == 0 &&
      (!HeaderChroma(previous, system, &previousChroma) || previousChroma == chroma)) {
    if (PreparePlanes(&referencePlanes_, &referenceCapacity_, system)) {
      const DvPlaneTargets reference = PlaneTargets(referencePlanes_.get(), system, chroma);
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
  if (PictureSize(pixelFormat, system) == 0) return TAV_E_ENGINE_PIXEL_FORMAT;
  const uint32_t width = Width(system);
  const uint32_t height = Height(system);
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
  if (!PreparePlanes(&planes_, &planesCapacity_, system)) return TAV_E_ENGINE_MEMORY;
  const DvPlaneTargets targets = PlaneTargets(planes_.get(), system, chroma);
  *concealed = picture_.Decode(frame, system, chroma, targets, lost_);
  if (*concealed) Conceal(system, chroma, targets, history, counts);
  const DvPlanes planes{targets.y, targets.cb, targets.cr, targets.yStride, targets.cStride,
                        width,     height,     chroma,     Is720(system)};
  return ConvertPlanes(planes, pixelFormat, dest);
}

}  // namespace dvvideo
