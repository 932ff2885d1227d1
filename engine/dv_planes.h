// One decoded DV picture as planes of 8-bit limited-range YCbCr (BT.601), top-down: what the
// video decoder produces and the pixel conversions read.
#ifndef TAVDV_ENGINE_DV_PLANES_H_
#define TAVDV_ENGINE_DV_PLANES_H_

#include <cstdint>

namespace dvvideo {

// Chroma sampling of a DV picture:
//   4:1:1 (525/60, and 625/50 SMPTE 314M): chroma planes 180 x height, one sample per four
//          luma samples of the same line;
//   4:2:0 (625/50 IEC 61834): chroma planes 360 x height/2;
//   4:2:2 (50 Mb/s): chroma planes 360 x height, co-sited with the even luma samples.
enum class DvChroma : uint8_t { k411, k420, k422 };

inline uint32_t ChromaWidth(DvChroma chroma) { return chroma == DvChroma::k411 ? 180u : 360u; }
inline uint32_t ChromaHeight(DvChroma chroma, uint32_t height) {
  return chroma == DvChroma::k420 ? height / 2 : height;
}

// Planes to be written (by the decoder).
struct DvPlaneTargets {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
  uint32_t yStride;  // bytes from one line to the next
  uint32_t cStride;
};

// Planes to be read (by the conversions).
struct DvPlanes {
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  uint32_t yStride;
  uint32_t cStride;
  uint32_t width;   // 720
  uint32_t height;  // 480 or 576
  DvChroma chroma;
};

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_PLANES_H_
