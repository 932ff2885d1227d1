// Lost macroblocks filled from the frame before or from their neighbours.
#include "engine/dv_conceal.h"

#include <cstring>
#include <initializer_list>

namespace dvvideo {
namespace {

constexpr uint32_t kCell = 8;  // the lost map's cells: 8x8 luma samples
constexpr uint32_t kCellColumns = kMaxPictureWidth / kCell;
constexpr uint32_t kMaxCellRows = kMaxPictureHeight / kCell;
constexpr uint8_t kGrey = 128;

bool IsLost(uint8_t state) { return state == static_cast<uint8_t>(MacroblockState::kLost); }

struct Rect {
  uint32_t x, y, width, height;
};

// A macroblock's samples in the luma plane and in each chroma plane.
struct Area {
  Rect luma;
  Rect chroma;
};

Area AreaOf(const MacroblockPlace& place) {
  switch (place.shape) {
    case MacroblockShape::kWide:
      return {{place.x, place.y, 32, 8}, {place.x / 4u, place.y, 8, 8}};
    case MacroblockShape::kSquare:
      return {{place.x, place.y, 16, 16}, {place.x / 2u, place.y / 2u, 8, 8}};
    case MacroblockShape::kPair:
      return {{place.x, place.y, 16, 8}, {place.x / 2u, place.y, 8, 8}};
    case MacroblockShape::kHdSquare:
      return {{place.x, place.y, 16, 16}, {place.x / 2u, place.y, 8, 16}};
    case MacroblockShape::kHdWide:
      return {{place.x, place.y, 32, 8}, {place.x / 2u, place.y, 16, 8}};
    case MacroblockShape::kHidden:
      return {{place.x, place.y, 0, 0}, {place.x / 2u, place.y, 0, 0}};
    case MacroblockShape::kEdge:
      break;
  }
  return {{place.x, place.y, 16, 16}, {place.x / 4u, place.y, 4, 16}};
}

void CopyRect(uint8_t* to, uint32_t toStride, const uint8_t* from, uint32_t fromStride,
              const Rect& r) {
  for (uint32_t y = r.y; y < r.y + r.height; ++y) {
    std::memcpy(to + y * toStride + r.x, from + y * fromStride + r.x, r.width);
  }
}

// One plane of the picture with the scale from its samples to luma cells.
struct Plane {
  uint8_t* samples;
  uint32_t stride;
  uint32_t width;
  uint32_t height;
  uint32_t xScale;  // luma samples per sample across
  uint32_t yScale;  // luma lines per line
};

class NeighbourFill {
 public:
  NeighbourFill(const ConcealedPicture& picture, const uint8_t* lost)
      : picture_(picture), cellRows_(picture.height / kCell) {
    std::memset(cells_, 0, sizeof(cells_));
    // Luma samples per chroma sample across and down.
    const uint32_t xScale = picture.chroma == DvChroma::k411 ? 4u : 2u;
    const uint32_t yScale = picture.chroma == DvChroma::k420 ? 2u : 1u;
    const uint32_t chromaWidth = picture.width / xScale;
    const uint32_t chromaHeight = ChromaHeight(picture.chroma, picture.height);
    planes_[0] = {picture.planes.y, picture.planes.yStride, picture.width, picture.height, 1, 1};
    planes_[1] = {
        picture.planes.cb, picture.planes.cStride, chromaWidth, chromaHeight, xScale, yScale};
    planes_[2] = planes_[1];
    planes_[2].samples = picture.planes.cr;
    for (uint32_t n = 0; n < picture.macroblocks; ++n) {
      if (IsLost(lost[n])) Mark(AreaOf(picture.places[n]).luma, 1);
    }
  }

  void Run(const uint8_t* lost) {
    uint32_t pendingCount = 0;
    for (uint32_t n = 0; n < picture_.macroblocks; ++n) {
      if (IsLost(lost[n])) pending_[pendingCount++] = static_cast<uint16_t>(n);
    }
    while (pendingCount != 0) {
      uint32_t filledCount = 0;
      uint32_t waitingCount = 0;
      for (uint32_t i = 0; i < pendingCount; ++i) {
        const uint16_t n = pending_[i];
        if (FillMacroblock(AreaOf(picture_.places[n]))) {
          filled_[filledCount++] = n;
        } else {
          pending_[waitingCount++] = n;  // never ahead of i
        }
      }
      if (filledCount == 0) break;
      // Filled macroblocks count as intact only from the next pass on, so that the order of
      // the macroblocks within a pass changes nothing.
      for (uint32_t i = 0; i < filledCount; ++i) Mark(AreaOf(picture_.places[filled_[i]]).luma, 0);
      pendingCount = waitingCount;
    }
    for (uint32_t i = 0; i < pendingCount; ++i) {
      const uint32_t n = pending_[i];
      const Area area = AreaOf(picture_.places[n]);
      Paint(planes_[0], area.luma);
      Paint(planes_[1], area.chroma);
      Paint(planes_[2], area.chroma);
    }
  }

 private:
  void Mark(const Rect& luma, uint8_t value) {
    for (uint32_t cy = luma.y / kCell; cy < (luma.y + luma.height) / kCell; ++cy) {
      for (uint32_t cx = luma.x / kCell; cx < (luma.x + luma.width) / kCell; ++cx) {
        cells_[cy * kCellColumns + cx] = value;
      }
    }
  }

  bool Intact(const Plane& plane, int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= plane.width ||
        static_cast<uint32_t>(y) >= plane.height) {
      return false;
    }
    const uint32_t cx = static_cast<uint32_t>(x) * plane.xScale / kCell;
    const uint32_t cy = static_cast<uint32_t>(y) * plane.yScale / kCell;
    return cy < cellRows_ && cells_[cy * kCellColumns + cx] == 0;
  }

  static void Paint(const Plane& plane, const Rect& r) {
    for (uint32_t y = r.y; y < r.y + r.height; ++y) {
      std::memset(plane.samples + y * plane.stride + r.x, kGrey, r.width);
    }
  }

  // The macroblock's area, if any of its neighbours is intact.
  bool FillMacroblock(const Area& area) {
    if (!FillRect(planes_[0], area.luma)) return false;
    FillRect(planes_[1], area.chroma);
    FillRect(planes_[2], area.chroma);
    return true;
  }

  // The mean of every intact sample on the rectangle's edges (two lines above and below, one
  // column left and right); false when none is intact.
  bool EdgeMean(const Plane& plane, const Rect& r, uint8_t* mean) const {
    const auto x0 = static_cast<int32_t>(r.x);
    const auto y0 = static_cast<int32_t>(r.y);
    const auto x1 = static_cast<int32_t>(r.x + r.width);
    const auto y1 = static_cast<int32_t>(r.y + r.height);
    uint32_t sum = 0;
    uint32_t count = 0;
    auto take = [&](int32_t x, int32_t y) {
      if (!Intact(plane, x, y)) return;
      sum += plane.samples[y * static_cast<int32_t>(plane.stride) + x];
      ++count;
    };
    for (int32_t y = y0; y < y1; ++y) {
      take(x0 - 1, y);
      take(x1, y);
    }
    for (int32_t x = x0; x < x1; ++x) {
      for (int32_t line : {y0 - 1, y0 - 2, y1, y1 + 1}) take(x, line);
    }
    if (count == 0) return false;
    *mean = static_cast<uint8_t>((sum + count / 2) / count);
    return true;
  }

  // One sample from the nearest intact samples of its column (in its own field: lines `above`
  // and `below`) and of its line (columns left and right of the rectangle), weighted by the
  // inverse of their distance; `fallback` when it sees none.
  uint8_t Interpolate(const Plane& plane, const Rect& r, int32_t x, int32_t y, int32_t above,
                      int32_t below, uint8_t fallback) const {
    // Whole-number weights: 720720 is divisible by every distance up to 16.
    constexpr uint32_t kScale = 720720;
    const auto left = static_cast<int32_t>(r.x) - 1;
    const auto right = static_cast<int32_t>(r.x + r.width);
    const auto stride = static_cast<int32_t>(plane.stride);
    uint64_t sum = 0;
    uint64_t weights = 0;
    auto add = [&](int32_t sx, int32_t sy, int32_t distance) {
      if (!Intact(plane, sx, sy)) return;
      const uint32_t w = kScale / static_cast<uint32_t>(distance);
      sum += static_cast<uint64_t>(w) * plane.samples[sy * stride + sx];
      weights += w;
    };
    add(x, above, (y - above) / 2);
    add(x, below, (below - y) / 2);
    add(left, y, x - left);
    add(right, y, right - x);
    return weights == 0 ? fallback : static_cast<uint8_t>((sum + weights / 2) / weights);
  }

  // Interpolates a rectangle of a plane from the intact samples around it; false (nothing
  // written) when none is intact.
  bool FillRect(const Plane& plane, const Rect& r) {
    uint8_t fallback = kGrey;
    if (!EdgeMean(plane, r, &fallback)) return false;
    const auto y0 = static_cast<int32_t>(r.y);
    const auto y1 = static_cast<int32_t>(r.y + r.height);
    for (int32_t y = y0; y < y1; ++y) {
      // The nearest lines above and below of the same field.
      const int32_t above = ((y0 - 1 - y) & 1) == 0 ? y0 - 1 : y0 - 2;
      const int32_t below = ((y1 - y) & 1) == 0 ? y1 : y1 + 1;
      uint8_t* row = plane.samples + y * plane.stride;
      for (auto x = static_cast<int32_t>(r.x); x < static_cast<int32_t>(r.x + r.width); ++x) {
        row[x] = Interpolate(plane, r, x, y, above, below, fallback);
      }
    }
    return true;
  }

  const ConcealedPicture& picture_;
  const uint32_t cellRows_;
  uint8_t cells_[kCellColumns * kMaxCellRows];  // 1 where a lost macroblock covers the cell
  Plane planes_[3];
  uint16_t pending_[kMaxMacroblocks];  // lost macroblocks not filled yet
  uint16_t filled_[kMaxMacroblocks];   // filled in the current pass
};

}  // namespace

uint32_t ConcealFromReference(const ConcealedPicture& picture, uint8_t* lost,
                              const DvPlaneTargets& reference, const uint8_t* referenceLost) {
  uint32_t copied = 0;
  const DvPlaneTargets& p = picture.planes;
  for (uint32_t n = 0; n < picture.macroblocks; ++n) {
    if (lost[n] == static_cast<uint8_t>(MacroblockState::kIntact) ||
        referenceLost[n] != static_cast<uint8_t>(MacroblockState::kIntact)) {
      continue;
    }
    const Area area = AreaOf(picture.places[n]);
    CopyRect(p.y, p.yStride, reference.y, reference.yStride, area.luma);
    CopyRect(p.cb, p.cStride, reference.cb, reference.cStride, area.chroma);
    CopyRect(p.cr, p.cStride, reference.cr, reference.cStride, area.chroma);
    lost[n] = static_cast<uint8_t>(MacroblockState::kIntact);
    ++copied;
  }
  return copied;
}

void ConcealFromNeighbours(const ConcealedPicture& picture, const uint8_t* lost) {
  NeighbourFill fill(picture, lost);
  fill.Run(lost);
}

}  // namespace dvvideo
