// Clipped blocks: the picture-side sign of codes read from noise.
#include "engine/dv_noise_check.h"

namespace dvvideo {
namespace {

constexpr uint8_t kLowClip = 4;
constexpr uint8_t kHighClip = 251;
// Neighbouring samples (across or down) clipped at opposite ends: a 0/255 checkerboard has some
// 100 of them in a block, the sharpest real edge between black and white one a line.
constexpr uint32_t kClippedSwings = 24;

inline int ClipSide(uint8_t v) { return v <= kLowClip ? -1 : v >= kHighClip ? 1 : 0; }

// A block of `width` x `height` samples swinging from one end of the range to the other between
// neighbours, again and again.
bool Clipped(const uint8_t* at, uint32_t stride, uint32_t width, uint32_t height) {
  uint32_t swings = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int side = ClipSide(at[y * stride + x]);
      if (side == 0) continue;
      if (x + 1 < width && ClipSide(at[y * stride + x + 1]) == -side) ++swings;
      if (y + 1 < height && ClipSide(at[(y + 1) * stride + x]) == -side) ++swings;
    }
  }
  return swings >= kClippedSwings;
}

}  // namespace

bool LooksLikeNoise(const DvPlaneTargets& t, const MacroblockPlace& place) {
  const uint8_t* y = t.y + place.y * t.yStride + place.x;
  // Four luma blocks in a row (4:1:1), two (4:2:2) or two by two (4:2:0, the right edge).
  const bool inRow = place.shape == MacroblockShape::kWide || place.shape == MacroblockShape::kPair;
  const uint32_t lumaBlocks = place.shape == MacroblockShape::kPair ? 2 : 4;
  for (uint32_t b = 0; b < lumaBlocks; ++b) {
    const uint8_t* block = inRow ? y + b * 8 : y + (b / 2) * 8 * t.yStride + (b % 2) * 8;
    if (Clipped(block, t.yStride, 8, 8)) return true;
  }
  uint32_t cx = place.x / 4;
  uint32_t cy = place.y;
  uint32_t width = 8;
  uint32_t height = 8;
  if (place.shape == MacroblockShape::kSquare) {
    cx = place.x / 2;
    cy = place.y / 2;
  } else if (place.shape == MacroblockShape::kPair) {
    cx = place.x / 2;
  } else if (place.shape == MacroblockShape::kEdge) {
    width = 4;
    height = 16;
  }
  return Clipped(t.cb + cy * t.cStride + cx, t.cStride, width, height) ||
         Clipped(t.cr + cy * t.cStride + cx, t.cStride, width, height);
}

}  // namespace dvvideo
