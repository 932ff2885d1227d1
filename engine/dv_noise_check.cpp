// Clipped blocks: the picture-side sign of codes read from noise.
#include "engine/dv_noise_check.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dv_picture_decoder.h"

namespace dvvideo {
namespace {

constexpr uint8_t kLowClip = 4;
constexpr uint8_t kHighClip = 251;
// Neighbouring samples (across or down) clipped at opposite ends: a 0/255 checkerboard has some
// 100 of them in a block, the sharpest real edge between black and white one a line.
constexpr uint32_t kClippedSwings = 24;

// Which samples of a block of 64 (rows of kWidth) are clipped: bit y * kWidth + x of low for
// sample (x, y) at the low end, of high at the high end.
struct ClipMasks {
  uint64_t low;
  uint64_t high;
};

template <uint32_t kWidth>
ClipMasks MasksOf(const uint8_t* at, uint32_t stride) {
  ClipMasks masks{0, 0};
  for (uint32_t y = 0; y < 64 / kWidth; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint8_t v = at[y * stride + x];
      const uint64_t bit = uint64_t{1} << (y * kWidth + x);
      if (v <= kLowClip) masks.low |= bit;
      if (v >= kHighClip) masks.high |= bit;
    }
  }
  return masks;
}

#if defined(__SSE2__)
// Sixteen samples at once: four vectors of two rows of 8, or of four rows of 4.
inline __m128i RowsOf8(const uint8_t* at, uint32_t stride, uint32_t y) {
  return _mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + y * stride)),
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + (y + 1) * stride)));
}

inline __m128i RowsOf4(const uint8_t* at, uint32_t stride, uint32_t y) {
  int32_t rows[4];
  for (uint32_t r = 0; r < 4; ++r) std::memcpy(&rows[r], at + (y + r) * stride, 4);
  return _mm_setr_epi32(rows[0], rows[1], rows[2], rows[3]);
}

template <uint32_t kWidth>
ClipMasks MasksOfSse2(const uint8_t* at, uint32_t stride) {
  const __m128i low = _mm_set1_epi8(kLowClip);
  const __m128i high = _mm_set1_epi8(static_cast<char>(kHighClip));
  ClipMasks masks{0, 0};
  for (uint32_t part = 0; part < 4; ++part) {
    const uint32_t y = part * 16 / kWidth;
    const __m128i v = kWidth == 8 ? RowsOf8(at, stride, y) : RowsOf4(at, stride, y);
    const auto lows =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, low), v)));
    const auto highs =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, high), v)));
    masks.low |= uint64_t{lows} << (16 * part);
    masks.high |= uint64_t{highs} << (16 * part);
  }
  return masks;
}

template <>
ClipMasks MasksOf<8>(const uint8_t* at, uint32_t stride) {
  return MasksOfSse2<8>(at, stride);
}
template <>
ClipMasks MasksOf<4>(const uint8_t* at, uint32_t stride) {
  return MasksOfSse2<4>(at, stride);
}
#endif

inline uint32_t BitsSet(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555u);
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<uint32_t>((v * 0x0101010101010101u) >> 56);
}

// A block of 8 x 8 or 4 x 16 samples swinging from one end of the range to the other between
// neighbours, again and again: the pairs side by side and one over the other clipped at opposite
// ends, counted from the masks (a row's last sample has no neighbour to its right).
#if defined(__SSE2__) && !defined(__x86_64__)
// 32-bit x86: the same masks and count in two words of 32 samples (a 64-bit shift or multiply is
// a sequence of several instructions there). A shift by one that crosses the words only moves
// a row's last sample, which has no neighbour to its right anyway.
inline uint32_t BitsSet32(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0fu;
  return (v * 0x01010101u) >> 24;
}

template <uint32_t kWidth>
bool ClippedInWords(const uint8_t* at, uint32_t stride) {
  const __m128i low = _mm_set1_epi8(static_cast<char>(kLowClip));
  const __m128i high = _mm_set1_epi8(static_cast<char>(kHighClip));
  uint32_t lows[2] = {0, 0};
  uint32_t highs[2] = {0, 0};
  for (uint32_t part = 0; part < 4; ++part) {
    const uint32_t y = part * 16 / kWidth;
    const __m128i v = kWidth == 8 ? RowsOf8(at, stride, y) : RowsOf4(at, stride, y);
    const uint32_t shift = (part & 1) * 16;
    lows[part / 2] |=
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, low), v))) << shift;
    highs[part / 2] |=
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, high), v))) << shift;
  }
  if ((lows[0] | lows[1]) == 0 || (highs[0] | highs[1]) == 0) return false;
  const uint32_t lastColumn = kWidth == 8 ? 0x80808080u : 0x88888888u;
  uint32_t swings = 0;
  for (uint32_t w = 0; w < 2; ++w) {
    swings += BitsSet32(((lows[w] & (highs[w] >> 1)) | (highs[w] & (lows[w] >> 1))) & ~lastColumn);
  }
  // Down: the first row of the second word lies under the last row of the first.
  const uint32_t highsBelow = (highs[0] >> kWidth) | (highs[1] << (32 - kWidth));
  const uint32_t lowsBelow = (lows[0] >> kWidth) | (lows[1] << (32 - kWidth));
  swings += BitsSet32((lows[0] & highsBelow) | (highs[0] & lowsBelow));
  swings += BitsSet32((lows[1] & (highs[1] >> kWidth)) | (highs[1] & (lows[1] >> kWidth)));
  return swings >= kClippedSwings;
}
#endif

bool Clipped(const uint8_t* at, uint32_t stride, uint32_t width) {
#if defined(__SSE2__) && !defined(__x86_64__)
  return width == 8 ? ClippedInWords<8>(at, stride) : ClippedInWords<4>(at, stride);
#endif
  const ClipMasks m = width == 8 ? MasksOf<8>(at, stride) : MasksOf<4>(at, stride);
  if (m.low == 0 || m.high == 0) return false;  // most blocks reach neither end, or only one
  const uint64_t lastColumn = width == 8 ? 0x8080808080808080u : 0x8888888888888888u;
  const uint64_t across = ((m.low & (m.high >> 1)) | (m.high & (m.low >> 1))) & ~lastColumn;
  const uint64_t down = (m.low & (m.high >> width)) | (m.high & (m.low >> width));
  return BitsSet(across) + BitsSet(down) >= kClippedSwings;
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

// Bit b set for each block b of `blocks` whose samples reach both ends of the range at all (the
// first look, which settles most blocks), the blocks taken two by two: 2g and 2g + 1 side by side
// in one vector, row by row.
uint32_t ReachingBothEnds(const uint8_t* const blocks[8], const uint32_t strides[8],
                          uint32_t candidates) {
#if defined(__SSE2__)
  uint32_t reach = 0;
  for (uint32_t g = 0; g < 4; ++g) {
    if ((candidates & (3u << (2 * g))) == 0) continue;
    const uint8_t* a = blocks[2 * g];
    const uint8_t* b = blocks[2 * g + 1];
    const uint32_t stride = strides[2 * g];
    __m128i least = _mm_set1_epi8(-1);
    __m128i greatest = _mm_setzero_si128();
    for (uint32_t y = 0; y < 8; ++y) {
      const __m128i rows =
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + y * stride)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + y * stride)));
      least = _mm_min_epu8(least, rows);
      greatest = _mm_max_epu8(greatest, rows);
    }
    const auto low = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, _mm_set1_epi8(kLowClip)), least)));
    const auto high = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_max_epu8(greatest, _mm_set1_epi8(static_cast<char>(kHighClip))), greatest)));
    if ((low & 0xffu) != 0 && (high & 0xffu) != 0) reach |= 1u << (2 * g);
    if ((low >> 8) != 0 && (high >> 8) != 0) reach |= 2u << (2 * g);
  }
  return reach & candidates;
#else
  (void)blocks;
  (void)strides;
  return candidates;  // Clipped looks at each of them in full
#endif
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
  const uint32_t strides[8] = {t.yStride, t.yStride, t.yStride, t.yStride,
                               t.cStride, t.cStride, t.cStride, t.cStride};
  for (uint32_t left = ReachingBothEnds(blocks, strides, withAc & 0xffu); left != 0;
       left &= left - 1) {
    const auto b = static_cast<uint32_t>(__builtin_ctz(left));
    if (Clipped(blocks[b], strides[b], 8)) return true;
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
    if (Clipped(block, t.yStride, 8)) return true;
  }
  if ((withAc & 0x30u) == 0) return false;
  uint32_t cx = place.x / 4;
  uint32_t cy = place.y;
  uint32_t width = 8;  // 8 x 8, or the right edge's 4 x 16
  if (place.shape == MacroblockShape::kSquare) {
    cx = place.x / 2;
    cy = place.y / 2;
  } else if (place.shape == MacroblockShape::kPair) {
    cx = place.x / 2;
  } else if (place.shape == MacroblockShape::kEdge) {
    width = 4;
  }
  return ((withAc & 0x20u) != 0 && Clipped(t.cb + cy * t.cStride + cx, t.cStride, width)) ||
         ((withAc & 0x10u) != 0 && Clipped(t.cr + cy * t.cStride + cx, t.cStride, width));
}

}  // namespace dvvideo
