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

// The samples next to a rectangle that a fill reads, as they are before it writes: the two lines
// above and the two below (the nearest of each field) across its columns, the column left and
// the column right along its lines. kNotIntact where a sample is outside the plane or lost.
struct Edges {
  static constexpr uint32_t kMax = 32;  // the widest and tallest macroblock rectangle
  static constexpr int32_t kNotIntact = -1;
  int32_t above[2][kMax];  // lines y0 - 1 and y0 - 2
  int32_t below[2][kMax];  // lines y1 and y1 + 1
  int32_t left[kMax];
  int32_t right[kMax];
};

// Whole-number weights of the interpolation, by distance (up to the widest rectangle's, 32):
// 720720 over the distance, which it divides exactly up to 16.
struct Weights {
  static constexpr uint32_t kScale = 720720;
  int32_t of[Edges::kMax + 1] = {};
  constexpr Weights() {
    for (uint32_t d = 1; d <= Edges::kMax; ++d) of[d] = static_cast<int32_t>(kScale / d);
  }
};
constexpr Weights kWeights;

// One line of a rectangle from the nearest intact samples of each sample's column (its field's
// line above and below) and of its line (the columns left and right), weighted by the inverse
// of their distance; `fallback` where it sees none. A sum of four weights of at most kScale
// times 255 stays below 2^31, and the rounded quotient of two such whole numbers is exact in
// double precision, which lets the line be computed several samples at a time.
void WeightedLine(const int32_t* __restrict above, int32_t wAbove, const int32_t* __restrict below,
                  int32_t wBelow, int32_t left, const int32_t* __restrict wLeft, int32_t right,
                  const int32_t* __restrict wRight, uint32_t width, uint8_t fallback,
                  uint8_t* __restrict out) {
  // Straight arithmetic, no branch: an absent sample (-1) has weight 0.
  const int32_t leftOn = left >= 0 ? 1 : 0;
  const int32_t rightOn = right >= 0 ? 1 : 0;
  int32_t line[Edges::kMax];
  for (uint32_t i = 0; i < width; ++i) {
    const int32_t a = above[i];
    const int32_t b = below[i];
    const int32_t wa = a >= 0 ? wAbove : 0;
    const int32_t wb = b >= 0 ? wBelow : 0;
    const int32_t wl = leftOn * wLeft[i];
    const int32_t wr = rightOn * wRight[i];
    const int32_t weights = wa + wb + wl + wr;
    const int32_t none = weights == 0 ? 1 : 0;
    const int32_t sum = wa * a + wb * b + wl * left + wr * right;
    const int32_t rounded = sum + weights / 2;
    const double quotient = static_cast<double>(rounded) / static_cast<double>(weights + none);
    line[i] = static_cast<int32_t>(quotient) + none * fallback;
  }
  for (uint32_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(line[i]);
}

class NeighbourFill {
 public:
  NeighbourFill(const ConcealedPicture& picture, const uint8_t* lost)
      : picture_(picture), cellColumns_(picture.width / kCell), cellRows_(picture.height / kCell) {
    std::memset(owners_, 0, sizeof(owners_[0]) * kCellColumns * cellRows_);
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
      if (IsLost(lost[n])) Mark(AreaOf(picture.places[n]).luma, static_cast<uint16_t>(n + 1));
    }
  }

  // Pass after pass, every waiting macroblock with an intact neighbour sample is filled; what is
  // filled counts as intact from the next pass on, so that the order within a pass changes
  // nothing. The first pass tries every lost macroblock, each later one only those beside the
  // macroblocks just filled: no other one has gained an intact neighbour sample since it was
  // last tried, so the passes fill the same macroblocks as trying all of them every time.
  void Run(const uint8_t* lost) {
    uint32_t count = 0;
    for (uint32_t n = 0; n < picture_.macroblocks; ++n) {
      if (!IsLost(lost[n])) continue;
      state_[n] = kWaiting;
      tries_[count++] = static_cast<uint16_t>(n);
    }
    while (count != 0) {
      uint32_t filledCount = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint16_t n = tries_[i];
        state_[n] = kWaiting;
        if (FillMacroblock(AreaOf(picture_.places[n]))) filled_[filledCount++] = n;
      }
      for (uint32_t i = 0; i < filledCount; ++i) {
        state_[filled_[i]] = kFilled;
        Mark(AreaOf(picture_.places[filled_[i]]).luma, 0);
      }
      count = 0;
      for (uint32_t i = 0; i < filledCount; ++i) {
        count = QueueNeighbours(AreaOf(picture_.places[filled_[i]]).luma, count);
      }
    }
    // Whatever still waits has nothing intact anywhere near: grey.
    for (uint32_t n = 0; n < picture_.macroblocks; ++n) {
      if (!IsLost(lost[n]) || state_[n] == kFilled) continue;
      const Area area = AreaOf(picture_.places[n]);
      Paint(planes_[0], area.luma);
      Paint(planes_[1], area.chroma);
      Paint(planes_[2], area.chroma);
    }
  }

 private:
  enum : uint8_t { kWaiting, kQueued, kFilled };

  void Mark(const Rect& luma, uint16_t owner) {
    for (uint32_t cy = luma.y / kCell; cy < (luma.y + luma.height) / kCell; ++cy) {
      for (uint32_t cx = luma.x / kCell; cx < (luma.x + luma.width) / kCell; ++cx) {
        owners_[cy * kCellColumns + cx] = owner;
      }
    }
  }

  // Queues for the next pass the waiting macroblocks on the cells around a luma rectangle (the
  // ring of cells that holds every sample next to it); the new count of tries_.
  uint32_t QueueNeighbours(const Rect& luma, uint32_t count) {
    const auto cx0 = static_cast<int32_t>(luma.x / kCell) - 1;
    const auto cy0 = static_cast<int32_t>(luma.y / kCell) - 1;
    const auto cx1 = static_cast<int32_t>((luma.x + luma.width) / kCell);
    const auto cy1 = static_cast<int32_t>((luma.y + luma.height) / kCell);
    auto queue = [&](int32_t cx, int32_t cy) {
      if (cx < 0 || cy < 0 || cx >= static_cast<int32_t>(cellColumns_) ||
          cy >= static_cast<int32_t>(cellRows_)) {
        return;
      }
      const uint16_t owner = owners_[static_cast<uint32_t>(cy) * kCellColumns + cx];
      if (owner == 0 || state_[owner - 1] != kWaiting) return;
      state_[owner - 1] = kQueued;
      tries_[count++] = static_cast<uint16_t>(owner - 1);
    };
    for (int32_t cx = cx0; cx <= cx1; ++cx) {
      queue(cx, cy0);
      queue(cx, cy1);
    }
    for (int32_t cy = cy0 + 1; cy < cy1; ++cy) {
      queue(cx0, cy);
      queue(cx1, cy);
    }
    return count;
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

  // Samples x0 .. x0 + count - 1 of line y; kNotIntact for one outside the plane or on a cell
  // that still waits.
  void ReadLine(const Plane& plane, int32_t y, uint32_t x0, uint32_t count, int32_t* out) const {
    const uint32_t cy = static_cast<uint32_t>(y) * plane.yScale / kCell;
    if (y < 0 || static_cast<uint32_t>(y) >= plane.height || cy >= cellRows_) {
      for (uint32_t i = 0; i < count; ++i) out[i] = Edges::kNotIntact;
      return;
    }
    const uint16_t* cells = owners_ + cy * kCellColumns;
    const uint8_t* line = plane.samples + static_cast<uint32_t>(y) * plane.stride;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t x = x0 + i;
      const bool intact = x < plane.width && cells[x * plane.xScale / kCell] == 0;
      out[i] = intact ? line[x] : Edges::kNotIntact;
    }
  }

  // Samples y0 .. y0 + count - 1 of column x, the same way.
  void ReadColumn(const Plane& plane, int32_t x, uint32_t y0, uint32_t count, int32_t* out) const {
    if (x < 0 || static_cast<uint32_t>(x) >= plane.width) {
      for (uint32_t i = 0; i < count; ++i) out[i] = Edges::kNotIntact;
      return;
    }
    const uint32_t cx = static_cast<uint32_t>(x) * plane.xScale / kCell;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t y = y0 + i;
      const uint32_t cy = y * plane.yScale / kCell;
      const bool intact =
          y < plane.height && cy < cellRows_ && owners_[cy * kCellColumns + cx] == 0;
      out[i] =
          intact ? plane.samples[y * plane.stride + static_cast<uint32_t>(x)] : Edges::kNotIntact;
    }
  }

  // Reads the rectangle's edges; the mean (rounded) of their intact samples in *mean, false when
  // none is intact.
  bool ReadEdges(const Plane& plane, const Rect& r, Edges* edges, uint8_t* mean) const {
    const auto x0 = static_cast<int32_t>(r.x);
    const auto y0 = static_cast<int32_t>(r.y);
    const auto x1 = static_cast<int32_t>(r.x + r.width);
    const auto y1 = static_cast<int32_t>(r.y + r.height);
    ReadColumn(plane, x0 - 1, r.y, r.height, edges->left);
    ReadColumn(plane, x1, r.y, r.height, edges->right);
    for (int32_t line = 0; line < 2; ++line) {
      ReadLine(plane, y0 - 1 - line, r.x, r.width, edges->above[line]);
      ReadLine(plane, y1 + line, r.x, r.width, edges->below[line]);
    }
    uint32_t sum = 0;
    uint32_t count = 0;
    auto take = [&](const int32_t* samples, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t on = samples[i] >= 0 ? 1 : 0;
        count += static_cast<uint32_t>(on);
        sum += static_cast<uint32_t>(on * samples[i]);
      }
    };
    take(edges->left, r.height);
    take(edges->right, r.height);
    for (uint32_t line = 0; line < 2; ++line) {
      take(edges->above[line], r.width);
      take(edges->below[line], r.width);
    }
    if (count == 0) return false;
    *mean = static_cast<uint8_t>((sum + count / 2) / count);
    return true;
  }

  // Interpolates a rectangle of a plane from the intact samples around it (in its own field
  // above and below, on its own line left and right); false (nothing written) when none is
  // intact. The edges are read before anything is written.
  bool FillRect(const Plane& plane, const Rect& r) {
    Edges edges;
    uint8_t fallback = kGrey;
    if (!ReadEdges(plane, r, &edges, &fallback)) return false;
    int32_t wRight[Edges::kMax];
    for (uint32_t i = 0; i < r.width; ++i) wRight[i] = kWeights.of[r.width - i];  // from x1
    const int32_t* wLeft = kWeights.of + 1;  // from column x0 - 1: distances 1, 2, ...
    for (uint32_t j = 0; j < r.height; ++j) {
      // The nearest lines above and below of the same field: y0 - 1 or y0 - 2, y1 or y1 + 1.
      const uint32_t aboveLine = (j & 1) ^ 1;
      const uint32_t belowLine = (r.height - j) & 1;
      const int32_t wAbove = kWeights.of[(j + 1 + aboveLine) / 2];
      const int32_t wBelow = kWeights.of[(r.height - j + belowLine) / 2];
      WeightedLine(edges.above[aboveLine], wAbove, edges.below[belowLine], wBelow, edges.left[j],
                   wLeft, edges.right[j], wRight, r.width, fallback,
                   plane.samples + (r.y + j) * plane.stride + r.x);
    }
    return true;
  }

  const ConcealedPicture& picture_;
  const uint32_t cellColumns_;
  const uint32_t cellRows_;
  // Per luma cell (8x8): 0 where the picture is intact (or filled), else 1 + the number of the
  // lost macroblock that covers it.
  uint16_t owners_[kCellColumns * kMaxCellRows];
  Plane planes_[3];
  uint8_t state_[kMaxMacroblocks];    // of lost macroblocks: waiting, queued or filled
  uint16_t tries_[kMaxMacroblocks];   // the macroblocks a pass tries
  uint16_t filled_[kMaxMacroblocks];  // filled in the current pass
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
