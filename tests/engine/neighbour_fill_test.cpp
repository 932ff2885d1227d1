// The neighbour fill of lost macroblocks against a plain reference of what it does: pass after
// pass, every waiting macroblock with an intact sample on its edges is interpolated (each sample
// from the nearest intact samples of its column in its own field and of its line, weighted by
// the inverse of their distance), what was filled counting as intact from the next pass on;
// whatever stays out of reach is grey. Pictures of every sampling with lost macroblocks spread,
// in bands and all but one: the fill must give the same planes, sample for sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dv_conceal.h"
#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_planes.h"
#include "engine/dv_video_decoder.h"

namespace {

using dvvideo::MacroblockPlace;
using dvvideo::MacroblockShape;
using dvvideo::MacroblockState;

// Positions and sizes count samples of the plane the rectangle is used on, so luma and chroma
// rectangles of one macroblock differ. The right and bottom ends, x + width and y + height, lie
// just outside it.
struct Rect {
  uint32_t x, y, width, height;
};

// A macroblock's samples: luma, then chroma (in chroma samples).
struct Area {
  Rect luma, chroma;
};

// Places are given in luma samples, so the chroma corner is the luma corner divided by the
// sampling's step. A kWide macroblock at x = 64 has 32x8 luma samples there and 8x8 chroma samples
// at x = 16.
Area AreaOf(const MacroblockPlace& p) {
  switch (p.shape) {
    case MacroblockShape::kWide:
      return {{p.x, p.y, 32, 8}, {p.x / 4u, p.y, 8, 8}};
    case MacroblockShape::kSquare:
      return {{p.x, p.y, 16, 16}, {p.x / 2u, p.y / 2u, 8, 8}};
    case MacroblockShape::kEdge:
      return {{p.x, p.y, 16, 16}, {p.x / 4u, p.y, 4, 16}};
    case MacroblockShape::kPair:
      return {{p.x, p.y, 16, 8}, {p.x / 2u, p.y, 8, 8}};
    case MacroblockShape::kHdSquare:
      return {{p.x, p.y, 16, 16}, {p.x / 2u, p.y, 8, 16}};
    case MacroblockShape::kHdWide:
      return {{p.x, p.y, 32, 8}, {p.x / 2u, p.y, 16, 8}};
    // Leaves the switch for the empty rectangles below: marking, filling and greying then touch no
    // sample, and Fill finds no edge, so such an entry waits until the end without effect.
    case MacroblockShape::kHidden:
      break;
  }
  return {{p.x, p.y, 0, 0}, {0, 0, 0, 0}};
}

// Rows are packed without padding, so width is also the stride.
struct Plane {
  std::vector<uint8_t> samples;
  uint32_t width, height, xScale, yScale;  // scales: luma samples per sample across, down
};

// The reference: one sample at a time, every waiting macroblock tried in every pass.
class ReferenceFill {
 public:
  // Every lost macroblock must be marked here before Run starts, or the first pass would take
  // samples of a lost neighbour for intact ones. waiting_ is sized from columns_ and rows_, which
  // therefore have to stay declared before it.
  ReferenceFill(Plane* planes, const MacroblockPlace* places, uint32_t count, const uint8_t* lost,
                uint32_t width, uint32_t height)
      : planes_(planes), columns_(width / 8), rows_(height / 8), waiting_(columns_ * rows_, 0) {
    for (uint32_t n = 0; n < count; ++n) {
      // Only kLost waits for a fill; a degraded macroblock stays unmarked and serves its
      // neighbours as an intact one.
      if (lost[n] != static_cast<uint8_t>(MacroblockState::kLost)) continue;
      pending_.push_back(AreaOf(places[n]));
      Mark(pending_.back().luma, 1);
    }
  }

  // With three lost macroblocks in a row and intact samples only to the left of the first, pass 1
  // fills the first, pass 2 the second and pass 3 the third. A fourth pass finds nothing to fill
  // and ends the loop.
  void Run() {
    for (;;) {
      std::vector<Area> filled;
      std::vector<Area> still;
      for (const Area& a : pending_) {
        // Luma alone decides whether the macroblock counts as filled; what the chroma calls return
        // is not used.
        if (Fill(planes_[0], a.luma)) {
          Fill(planes_[1], a.chroma);
          Fill(planes_[2], a.chroma);
          filled.push_back(a);
        } else {
          still.push_back(a);
        }
      }
      // Marks are cleared only after the whole pass. Clearing them inside the loop would let later
      // macroblocks read samples filled in the same pass, and the result would depend on the order
      // of the list.
      for (const Area& a : filled) Mark(a.luma, 0);
      pending_ = still;
      // Each pass that goes on has shortened the pending list by at least one, so the loop ends.
      if (filled.empty()) break;
    }
    for (const Area& a : pending_) {
      Grey(&planes_[0], a.luma);
      Grey(&planes_[1], a.chroma);
      Grey(&planes_[2], a.chroma);
    }
  }

 private:
  // Works in whole 8x8 luma cells, so the rectangle has to start and end on multiples of 8.
  void Mark(const Rect& r, uint8_t value) {
    for (uint32_t y = r.y / 8; y < (r.y + r.height) / 8; ++y) {
      for (uint32_t x = r.x / 8; x < (r.x + r.width) / 8; ++x) waiting_[y * columns_ + x] = value;
    }
  }

  // Coordinates are signed because callers step up to two samples outside a macroblock, which at
  // the picture's border gives -1 or -2.
  bool Intact(const Plane& p, int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(p.width) ||
        y >= static_cast<int32_t>(p.height)) {
      return false;
    }
    // One map serves all planes: the scales take a chroma position back to luma. In 4:1:1, chroma
    // x = 17 is luma 68, in cell 8.
    const uint32_t cx = static_cast<uint32_t>(x) * p.xScale / 8;
    const uint32_t cy = static_cast<uint32_t>(y) * p.yScale / 8;
    return cy < rows_ && waiting_[cy * columns_ + cx] == 0;
  }

  static uint32_t At(const Plane& p, int32_t x, int32_t y) {
    return p.samples[static_cast<size_t>(y) * p.width + static_cast<size_t>(x)];
  }

  // Returns false, with the plane unchanged, when no sample around the rectangle is intact.
  // Otherwise it works the block out in a buffer and then copies it into the plane. It leaves
  // waiting_ alone; Run updates that after the pass.
  bool Fill(Plane& p, const Rect& r) {
    const auto x0 = static_cast<int32_t>(r.x);
    const auto y0 = static_cast<int32_t>(r.y);
    const auto x1 = static_cast<int32_t>(r.x + r.width);
    const auto y1 = static_cast<int32_t>(r.y + r.height);
    uint64_t edgeSum = 0;
    uint64_t edgeCount = 0;
    auto edge = [&](int32_t x, int32_t y) {
      if (!Intact(p, x, y)) return;
      edgeSum += At(p, x, y);
      ++edgeCount;
    };
    for (int32_t y = y0; y < y1; ++y) {
      edge(x0 - 1, y);
      edge(x1, y);
    }
    for (int32_t x = x0; x < x1; ++x) {
      // Two lines on each side, because neighbouring lines belong to different fields and each
      // field is interpolated from its own.
      for (int32_t y : {y0 - 1, y0 - 2, y1, y1 + 1}) edge(x, y);
    }
    if (edgeCount == 0) return false;
    // Rounded to nearest, halves up: a sum of 5 over 2 samples gives 3. The mean serves samples
    // with no intact neighbour in their own column or line, as under the lost part of a wide
    // macroblock's upper edge.
    const auto mean = static_cast<uint8_t>((edgeSum + edgeCount / 2) / edgeCount);
    std::vector<uint8_t> out(r.width * r.height);
    for (int32_t y = y0; y < y1; ++y) {
      // The chosen line has the parity of y. For y0 it is y0 - 2, for y0 + 1 it is y0 - 1, both
      // one field line away, so the halved distances below are exact and at least 1.
      const int32_t above = (y - (y0 - 1)) % 2 == 0 ? y0 - 1 : y0 - 2;  // same field
      const int32_t below = (y1 - y) % 2 == 0 ? y1 : y1 + 1;
      for (int32_t x = x0; x < x1; ++x) {
        uint64_t sum = 0;
        uint64_t weights = 0;
        auto add = [&](int32_t sx, int32_t sy, int32_t distance) {
          if (!Intact(p, sx, sy)) return;
          // 720720 divides evenly by 1 to 16; longer distances, met across 32-sample blocks, give
          // truncated weights. Neighbours of 100 at distance 1 and 200 at distance 3 weigh 720720
          // and 240240, which gives 125.
          const uint64_t w = 720720 / static_cast<uint64_t>(distance);
          sum += w * At(p, sx, sy);
          weights += w;
        };
        // Vertical distance counts lines of the field and horizontal distance counts samples, so
        // one field line weighs as much as one sample across.
        add(x, above, (y - above) / 2);
        add(x, below, (below - y) / 2);
        add(x0 - 1, y, x - (x0 - 1));
        add(x1, y, x1 - x);
        out[static_cast<size_t>(y - y0) * r.width + static_cast<size_t>(x - x0)] =
            weights == 0 ? mean : static_cast<uint8_t>((sum + weights / 2) / weights);
      }
    }
    for (uint32_t j = 0; j < r.height; ++j) {
      for (uint32_t i = 0; i < r.width; ++i) {
        p.samples[(r.y + j) * p.width + r.x + i] = out[j * r.width + i];
      }
    }
    return true;
  }

  static void Grey(Plane* p, const Rect& r) {
    for (uint32_t j = 0; j < r.height; ++j) {
      for (uint32_t i = 0; i < r.width; ++i) p->samples[(r.y + j) * p->width + r.x + i] = 128;
    }
  }

  // The caller's array of three planes, Y, Cb and Cr, not owned and changed in place.
  Plane* planes_;
  uint32_t columns_, rows_;
  std::vector<uint8_t> waiting_;  // by 8x8 luma cell: 1 under a macroblock not filled yet
  std::vector<Area> pending_;
};

enum class Loss { kSpread, kNearlyAll, kBand, kAllButOne, kAll };

struct FillCase {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  dvdif::System system;
  dvvideo::DvChroma chroma;
  Loss loss;
};

const FillCase kCases[] = {
    {"Dv25_525_Spread", dvdif::kSystem525, dvvideo::DvChroma::k411, Loss::kSpread},
    {"Dv25_525_AllButOne", dvdif::kSystem525, dvvideo::DvChroma::k411, Loss::kAllButOne},
    {"Dv25_525_All", dvdif::kSystem525, dvvideo::DvChroma::k411, Loss::kAll},
    {"Dv25_625_NearlyAll", dvdif::kSystem625, dvvideo::DvChroma::k420, Loss::kNearlyAll},
    {"Dv25_625_AllButOne", dvdif::kSystem625, dvvideo::DvChroma::k420, Loss::kAllButOne},
    {"Dv25_625_411_Band", dvdif::kSystem625, dvvideo::DvChroma::k411, Loss::kBand},
    {"Dv50_525_Band", {false, dvdif::Family::kDv50}, dvvideo::DvChroma::k422, Loss::kBand},
    {"Dv50_625_Spread", {true, dvdif::Family::kDv50}, dvvideo::DvChroma::k422, Loss::kSpread},
    {"Hd1080_60_NearlyAll",
     {false, dvdif::Family::kHd1080},
     dvvideo::DvChroma::k422,
     Loss::kNearlyAll},
    {"Hd1080_50_Band", {true, dvdif::Family::kHd1080}, dvvideo::DvChroma::k422, Loss::kBand},
    {"Hd720_60_Spread", {false, dvdif::Family::kHd720}, dvvideo::DvChroma::k422, Loss::kSpread},
};

class NeighbourFillTest : public ::testing::TestWithParam<FillCase> {};

// A picture with detail and smooth parts: a gradient with a little seeded noise.
Plane Picture(uint32_t width, uint32_t height, uint32_t xScale, uint32_t yScale, uint32_t seed) {
  Plane p{std::vector<uint8_t>(size_t{width} * height), width, height, xScale, yScale};
  uint32_t state = seed;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Unsigned overflow wraps by definition, so a seed gives the same picture on every platform.
      state = state * 1664525u + 1013904223u;
      // At most 199 + 7 = 206, so the sum fits a byte without wrapping.
      p.samples[size_t{y} * width + x] =
          static_cast<uint8_t>((x * 3 + y * 2) % 200 + (state >> 29));
    }
  }
  return p;
}

std::vector<uint8_t> LostMap(const FillCase& c, const MacroblockPlace* places, uint32_t count,
                             uint32_t height) {
  std::vector<uint8_t> lost(count, static_cast<uint8_t>(MacroblockState::kIntact));
  uint32_t state = 12345;
  for (uint32_t n = 0; n < count; ++n) {
    state = state * 1664525u + 1013904223u;
    // Taken from the upper bits, since the low bits of such a generator repeat after short
    // periods.
    const uint32_t roll = (state >> 16) % 100;
    bool gone = false;
    switch (c.loss) {
      case Loss::kSpread:
        // Rolls 0 to 49 lose the macroblock, 50 to 59 degrade it, and the rest leave it intact.
        gone = roll < 50;
        // Degraded ones are read by the fill, never written.
        if (!gone && roll < 60) lost[n] = static_cast<uint8_t>(MacroblockState::kDegraded);
        break;
      case Loss::kNearlyAll:
        gone = roll < 93;
        break;
      case Loss::kBand:
        // The middle third by the macroblock's top line: 160 to 319 of 480 lines. The fill has to
        // close it from above and below.
        gone = places[n].y >= height / 3 && places[n].y < height * 2 / 3;
        break;
      case Loss::kAllButOne:
        gone = n != count / 2;
        break;
      case Loss::kAll:
        gone = true;
        break;
    }
    if (gone) lost[n] = static_cast<uint8_t>(MacroblockState::kLost);
  }
  return lost;
}

TEST_P(NeighbourFillTest, FillsAsThePlainReference) {
  const FillCase& c = GetParam();
  const uint32_t width = dvvideo::Width(c.system);
  const uint32_t height = dvvideo::Height(c.system);
  const uint32_t xScale = c.chroma == dvvideo::DvChroma::k411 ? 4 : 2;
  const uint32_t yScale = c.chroma == dvvideo::DvChroma::k420 ? 2 : 1;
  const uint32_t count = dvvideo::MacroblockCount(c.system);
  const MacroblockPlace* places = dvvideo::MacroblockPlaces(c.system, c.chroma);
  const std::vector<uint8_t> lost = LostMap(c, places, count, height);

  Plane expected[3] = {Picture(width, height, 1, 1, 1),
                       Picture(width / xScale, height / yScale, xScale, yScale, 2),
                       Picture(width / xScale, height / yScale, xScale, yScale, 3)};
  // Copied before the reference runs, since that changes expected in place. Lost macroblocks still
  // hold picture detail here, so a fill that skips one or reads a waiting neighbour can show as a
  // difference.
  Plane actual[3] = {expected[0], expected[1], expected[2]};
  ReferenceFill(expected, places, count, lost.data(), width, height).Run();

  const dvvideo::DvPlaneTargets targets{actual[0].samples.data(), actual[1].samples.data(),
                                        actual[2].samples.data(), width, width / xScale};
  const dvvideo::ConcealedPicture picture{targets, c.chroma, width, height, places, count};
  dvvideo::ConcealFromNeighbours(picture, lost.data());

  const char* names[3] = {"Y", "Cb", "Cr"};
  for (int k = 0; k < 3; ++k) {
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected[k].samples.size(); ++i) {
      if (expected[k].samples[i] == actual[k].samples[i]) continue;
      // Counts every difference but keeps only the first position, so a plane gives one message
      // instead of thousands.
      if (differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << names[k] << ": first at line " << first / expected[k].width
                             << ", sample " << first % expected[k].width;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, NeighbourFillTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FillCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
