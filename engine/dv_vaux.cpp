// VAUX pack look-up: aspect, signal type and chroma sampling.
#include "engine/dv_vaux.h"

#include "engine/dv_dif.h"
#include "interface/tav_raw_dv_decode.h"

namespace dvvaux {
namespace {

constexpr uint32_t kPacksPerBlock = 15;
constexpr uint32_t kPackSize = 5;
constexpr uint32_t kFirstPackOffset = 3;

}  // namespace

const uint8_t* FindPack(const uint8_t* frame, bool is625, uint8_t type) {
  const uint32_t sequences = dvdif::Sequences(is625);
  for (uint32_t s = 0; s < sequences; ++s) {
    for (uint32_t v = 0; v < 3; ++v) {
      const uint8_t* block = dvdif::Block(frame, s, dvdif::VauxBlockIndex(v));
      if (dvdif::SectionOf(block) != dvdif::kVaux) continue;
      for (uint32_t p = 0; p < kPacksPerBlock; ++p) {
        const uint8_t* pack = block + kFirstPackOffset + p * kPackSize;
        if (pack[0] == type) return pack;
      }
    }
  }
  return nullptr;
}

dvdif::Family SignalFamily(const uint8_t* frame, bool is625) {
  const uint8_t* pack = FindPack(frame, is625, kSourcePack);
  if (pack == nullptr) return dvdif::Family::kDv25;
  switch (pack[3] & 0x1f) {
    case 0x04:
      return dvdif::Family::kDv50;
    case 0x14:
    case 0x15:
      return dvdif::Family::kHd1080;
    case 0x18:
      return dvdif::Family::kHd720;
    default:
      return dvdif::Family::kDv25;
  }
}

uint32_t Aspect(const uint8_t* frame, bool is625) {
  const uint8_t* pack = FindPack(frame, is625, kSourceControlPack);
  if (pack != nullptr && (pack[2] & 0x07) == 0x02) return TAV_VIDEO_ASPECT_16_9;
  return TAV_VIDEO_ASPECT_4_3;
}

uint32_t Chroma(const uint8_t* frame, bool is625) {
  if (SignalFamily(frame, is625) != dvdif::Family::kDv25) return TAV_VIDEO_CHROMA_422;
  if (!is625) return TAV_VIDEO_CHROMA_411;
  return (frame[4] & 0x07) != 0 ? TAV_VIDEO_CHROMA_411 : TAV_VIDEO_CHROMA_420;
}

}  // namespace dvvaux
