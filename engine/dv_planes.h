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
//   (100 Mb/s pictures are 4:2:2 too: 1080 lines of 1280 or 1440, or 720 of 960.)
enum class DvChroma : uint8_t { k411, k420, k422 };

// The largest picture any frame holds (100 Mb/s 1080/50i, stored 1440 x 1080).
constexpr uint32_t kMaxPictureWidth = 1440;
constexpr uint32_t kMaxPictureHeight = 1080;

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
  uint32_t width;   // 720, or 1280 or 1440 (1080-line), or 960 (720-line)
  uint32_t height;  // 480, 576, 1080 or 720
  DvChroma chroma;
  bool progressive = false;  // one picture, not two fields (720-line 4:2:2)
};

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_PLANES_H_
