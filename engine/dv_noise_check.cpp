// Clipped blocks: the picture-side sign of codes read from noise.
#include "engine/dv_noise_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dv_picture_decoder.h"
#include "engine/dv_word.h"

namespace dvvideo {
namespace {

constexpr uint8_t kLowClip = 4;
constexpr uint8_t kHighClip = 251;
// Neighbouring samples (across or down) clipped at opposite ends: a 0/255 checkerboard has some
// 100 of them in a block, the sharpest real edge between black and white one a line.
constexpr uint32_t kClippedSwings = 24;

inline int ClipSide(uint8_t v) { return v <= kLowClip ? -1 : v >= kHighClip ? 1 : 0; }

// Whether any byte of the word is below n (n <= 128), a word's bytes at once.
inline bool AnyBelow(Word word, uint8_t n) {
  return ((word - EveryByte(n)) & ~word & EveryByte(0x80)) != 0;
}

// Whether a block (rows of kWidth samples) holds samples clipped at both ends at all: most
// reach neither, and this settles them a word at a time.
template <uint32_t kWidth>
bool ReachesBothEnds(const uint8_t* at, uint32_t stride, uint32_t height) {
  bool low = false;
  bool high = false;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < kWidth; x += sizeof(Word)) {
      Word word = EveryByte(0x80);  // mid-range where a row is shorter than a word
      std::memcpy(&word, at + y * stride + x, std::min<uint32_t>(kWidth - x, sizeof(Word)));
      low |= AnyBelow(word, kLowClip + 1u);
      high |= AnyBelow(~word, 255u - kHighClip + 1u);
    }
  }
  return low && high;
}

#if defined(__SSE2__)
// The same for rows of 8 (height even), two rows to a vector: the least and the greatest
// sample, then whether they reach the ends.
template <>
bool ReachesBothEnds<8>(const uint8_t* at, uint32_t stride, uint32_t height) {
  __m128i least = _mm_set1_epi8(-1);
  __m128i greatest = _mm_setzero_si128();
  for (uint32_t y = 0; y < height; y += 2) {
    const __m128i rows = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + y * stride)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + (y + 1) * stride)));
    least = _mm_min_epu8(least, rows);
    greatest = _mm_max_epu8(greatest, rows);
  }
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(kLowClip)), least);
  const __m128i high =
      _mm_cmpeq_epi8(_mm_max_epu8(greatest, _mm_set1_epi8(static_cast<char>(kHighClip))), greatest);
  return _mm_movemask_epi8(low) != 0 && _mm_movemask_epi8(high) != 0;
}
#endif

// A block of `width` x `height` samples swinging from one end of the range to the other between
// neighbours, again and again.
bool Clipped(const uint8_t* at, uint32_t stride, uint32_t width, uint32_t height) {
  if (!(width == 8 ? ReachesBothEnds<8>(at, stride, height)
                   : ReachesBothEnds<4>(at, stride, height))) {
    return false;
  }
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

constexpr uint32_t kCell = 8;  // the intact map's cells: 8x8 luma samples
constexpr uint32_t kCellColumns = kMaxPictureWidth / kCell;
constexpr uint32_t kMaxCellRows = kMaxPictureHeight / kCell;
// A side steps when its samples differ from those beside them by this many times the busiest
// gradient inside or beyond, plus this floor (in luma levels).
constexpr uint32_t kStepFactor = 3;
constexpr uint32_t kStepFloor = 16;

struct LumaRect {
  int32_t x, y, w, h;
};

LumaRect LumaOf(const MacroblockPlace& place) {
  const auto x = static_cast<int32_t>(place.x);
  const auto y = static_cast<int32_t>(place.y);
  switch (place.shape) {
    case MacroblockShape::kWide:
    case MacroblockShape::kHdWide:
      return {x, y, 32, 8};
    case MacroblockShape::kPair:
      return {x, y, 16, 8};
    case MacroblockShape::kHidden:
      return {x, y, 0, 0};
    case MacroblockShape::kSquare:
    case MacroblockShape::kEdge:
    case MacroblockShape::kHdSquare:
      break;
  }
  return {x, y, 16, 16};
}

// The luma plane with a map of which 8x8 cells hold intact macroblocks.
class IntactLuma {
 public:
  IntactLuma(const DvPlaneTargets& planes, uint32_t width, uint32_t height,
             const MacroblockPlace* places, uint32_t macroblocks, const uint8_t* states)
      : y_(planes.y),
        stride_(planes.yStride),
        width_(static_cast<int32_t>(width)),
        height_(static_cast<int32_t>(height)) {
    std::memset(bad_, 0, sizeof(bad_));
    for (uint32_t n = 0; n < macroblocks; ++n) {
      if (states[n] == static_cast<uint8_t>(MacroblockState::kIntact)) continue;
      const LumaRect r = LumaOf(places[n]);
      for (int32_t cy = r.y / 8; cy < (r.y + r.h) / 8; ++cy) {
        for (int32_t cx = r.x / 8; cx < (r.x + r.w) / 8; ++cx) bad_[cy * kCellColumns + cx] = 1;
      }
    }
  }
  bool Usable(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width_ && y < height_ &&
           bad_[(y / 8) * kCellColumns + x / 8] == 0;
  }
  int32_t At(int32_t x, int32_t y) const { return y_[y * static_cast<int32_t>(stride_) + x]; }

  // Mean step across one side: inside samples (ix, iy) against those beside them (ox, oy),
  // along `count` samples in direction (dx, dy), and the mean gradient one step further out
  // (the outside samples against (2ox - ix, 2oy - iy)). False when too few are usable.
  bool Side(int32_t ix, int32_t iy, int32_t ox, int32_t oy, int32_t dx, int32_t dy, int32_t count,
            uint32_t* step, uint32_t* beyond) const {
    uint32_t steps = 0, gradients = 0, used = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t ax = ix + i * dx, ay = iy + i * dy, bx = ox + i * dx, by = oy + i * dy;
      const int32_t cx = 2 * bx - ax, cy = 2 * by - ay;
      if (!Usable(bx, by) || !Usable(cx, cy)) continue;
      steps += static_cast<uint32_t>(std::abs(At(ax, ay) - At(bx, by)));
      gradients += static_cast<uint32_t>(std::abs(At(bx, by) - At(cx, cy)));
      ++used;
    }
    if (used * 2 < static_cast<uint32_t>(count)) return false;
    *step = steps / used;
    *beyond = gradients / used;
    return true;
  }

  // Mean gradient inside the rectangle, across and down (down within a field).
  uint32_t Inside(const LumaRect& r) const {
    uint32_t sum = 0, count = 0;
    for (int32_t y = r.y; y < r.y + r.h; ++y) {
      for (int32_t x = r.x; x < r.x + r.w; ++x) {
        if (x + 1 < r.x + r.w) sum += static_cast<uint32_t>(std::abs(At(x, y) - At(x + 1, y)));
        if (y + 2 < r.y + r.h) sum += static_cast<uint32_t>(std::abs(At(x, y) - At(x, y + 2)));
        count += 2;
      }
    }
    return sum / count;
  }

 private:
  const uint8_t* y_;
  uint32_t stride_;
  int32_t width_;
  int32_t height_;
  uint8_t bad_[kCellColumns * kMaxCellRows];
};

bool StandsApart(const IntactLuma& luma, const LumaRect& r) {
  const uint32_t inside = luma.Inside(r);
  uint32_t sides = 0;
  // Top and bottom compare each field with its own lines: two lines up and down.
  const struct {
    int32_t ix, iy, ox, oy, dx, dy, count;
  } edges[] = {
      {r.x, r.y, r.x, r.y - 2, 1, 0, r.w},
      {r.x, r.y + 1, r.x, r.y - 1, 1, 0, r.w},
      {r.x, r.y + r.h - 1, r.x, r.y + r.h + 1, 1, 0, r.w},
      {r.x, r.y + r.h - 2, r.x, r.y + r.h, 1, 0, r.w},
      {r.x, r.y, r.x - 1, r.y, 0, 1, r.h},
      {r.x + r.w - 1, r.y, r.x + r.w, r.y, 0, 1, r.h},
  };
  uint32_t smooth = 0;
  for (const auto& e : edges) {
    uint32_t step = 0, beyond = 0;
    if (!luma.Side(e.ix, e.iy, e.ox, e.oy, e.dx, e.dy, e.count, &step, &beyond)) continue;
    const uint32_t busiest = inside > beyond ? inside : beyond;
    if (step > kStepFactor * busiest + kStepFloor) {
      ++sides;
    } else {
      ++smooth;
    }
  }
  // Steps along most of the edge: one line may meet a neighbour of the same garbage.
  return sides >= 3 && smooth <= 1;
}

// 100 Mb/s macroblocks: four luma blocks (two by two, or in a row on the last lines), then Cr0
// Cr1 and Cb0 Cb1 (one over the other, or side by side).
bool HdLooksLikeNoise(const DvPlaneTargets& t, const MacroblockPlace& place, uint32_t withAc) {
  const bool wide = place.shape == MacroblockShape::kHdWide;
  const uint8_t* y = t.y + place.y * t.yStride + place.x;
  const uint32_t chroma = place.y * t.cStride + place.x / 2;
  const uint8_t* blocks[8] = {
      y,
      y + 8,
      wide ? y + 16 : y + 8 * t.yStride,
      wide ? y + 24 : y + 8 * t.yStride + 8,
      t.cr + chroma,
      wide ? t.cr + chroma + 8 : t.cr + chroma + 8 * t.cStride,
      t.cb + chroma,
      wide ? t.cb + chroma + 8 : t.cb + chroma + 8 * t.cStride,
  };
  for (uint32_t b = 0; b < 8; ++b) {
    if ((withAc & (1u << b)) != 0 && Clipped(blocks[b], b < 4 ? t.yStride : t.cStride, 8, 8)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void FindNoiseInDamagedSegments(const DvPlaneTargets& planes, uint32_t width, uint32_t height,
                                const MacroblockPlace* places, uint32_t macroblocks,
                                uint8_t* states) {
  const IntactLuma luma(planes, width, height, places, macroblocks, states);
  for (uint32_t segment = 0; segment * 5 < macroblocks; ++segment) {
    bool damaged = false;
    for (uint32_t j = 0; j < 5; ++j) {
      damaged |= states[segment * 5 + j] != static_cast<uint8_t>(MacroblockState::kIntact);
    }
    if (!damaged) continue;
    for (uint32_t j = 0; j < 5; ++j) {
      const uint32_t n = segment * 5 + j;
      if (states[n] == static_cast<uint8_t>(MacroblockState::kIntact) &&
          places[n].shape != MacroblockShape::kHidden && StandsApart(luma, LumaOf(places[n]))) {
        states[n] = static_cast<uint8_t>(MacroblockState::kLost);
      }
    }
  }
}

bool LooksLikeNoise(const DvPlaneTargets& t, const MacroblockPlace& place, uint32_t withAc) {
  if (place.shape == MacroblockShape::kHdSquare || place.shape == MacroblockShape::kHdWide) {
    return HdLooksLikeNoise(t, place, withAc);
  }
  if (place.shape == MacroblockShape::kHidden) return false;
  // A block of its DC alone is flat: only blocks with AC coefficients can swing.
  const uint8_t* y = t.y + place.y * t.yStride + place.x;
  // Four luma blocks in a row (4:1:1), two (4:2:2: the first and third areas) or two by two
  // (4:2:0, the right edge).
  const bool inRow = place.shape == MacroblockShape::kWide || place.shape == MacroblockShape::kPair;
  const bool pair = place.shape == MacroblockShape::kPair;
  for (uint32_t b = 0; b < (pair ? 2u : 4u); ++b) {
    if ((withAc & (1u << (pair ? 2 * b : b))) == 0) continue;
    const uint8_t* block = inRow ? y + b * 8 : y + (b / 2) * 8 * t.yStride + (b % 2) * 8;
    if (Clipped(block, t.yStride, 8, 8)) return true;
  }
  if ((withAc & 0x30u) == 0) return false;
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
  return ((withAc & 0x20u) != 0 && Clipped(t.cb + cy * t.cStride + cx, t.cStride, width, height)) ||
         ((withAc & 0x10u) != 0 && Clipped(t.cr + cy * t.cStride + cx, t.cStride, width, height));
}

}  // namespace dvvideo
