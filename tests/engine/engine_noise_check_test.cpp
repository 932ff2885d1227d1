// The picture-side noise check: a block swinging between the ends of the range is noise; one
// that reaches only one end, swings along a single edge or has no AC is picture. Every block
// position of each macroblock shape, so that the vector forms of the look (which samples are
// clipped) are held to every row and column; and blocks one swing either side of the threshold,
// with swings side by side (rows ending where the next begins at the other end: no swing, they
// are not neighbours) or one over the other (columns through the block's middle rows, where a
// form holding the block in two halves must count across them).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dv_noise_check.h"

namespace {

using dvvideo::MacroblockShape;

enum class Pattern {
  kCheckerboard,
  kEdge,
  kLowOnly,
  kLimits,
  kInsideLimits,
  kLowerRows,
  kRightColumns,
  kSwings23,
  kSwings24,
  kSwingsDown23,
  kSwingsDown24
};

// Swings side by side along every other row (alternating black and white from the left, the
// row ending white), the rows between grey but for a black first sample, until `swings` are
// made; no two rows touch at opposite ends.
uint8_t Swinging(uint32_t x, uint32_t y, uint32_t width, uint32_t swings) {
  if (y % 2 != 0) return x == 0 ? 0 : 128;
  const uint32_t before = (y / 2) * (width - 1);  // swings of the rows above
  if (before >= swings) return 128;
  const uint32_t left = swings - before;
  if (x > left) return 128;
  return x % 2 != 0 ? 255 : 0;
}

// Swings one over the other down every other column, the columns starting black and white in
// turn (so that black lies over white and white over black between any two rows), the columns
// between grey, until `swings` are made.
uint8_t SwingingDown(uint32_t x, uint32_t y, uint32_t height, uint32_t swings) {
  if (x % 2 != 0) return 128;
  const uint32_t before = (x / 2) * (height - 1);  // swings of the columns to the left
  if (before >= swings || y > swings - before) return 128;
  return (y + x / 2) % 2 != 0 ? 255 : 0;
}

// Along one side of the block (position pos of size): a checkerboard in the last two,
// white just before them, grey elsewhere.
uint8_t LastTwoChecked(uint32_t pos, uint32_t size, bool odd) {
  if (pos + 2 >= size) return odd ? 255 : 0;
  return pos + 3 == size ? 255 : 128;
}

uint8_t SampleOf(Pattern pattern, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  const bool odd = ((x + y) & 1) != 0;
  switch (pattern) {
    case Pattern::kCheckerboard:
      return odd ? 255 : 0;
    case Pattern::kEdge:  // black over white: one line of swings
      return y < height / 2 ? 0 : 255;
    case Pattern::kLowOnly:
      return odd ? 128 : 0;
    case Pattern::kLimits:  // the least and greatest values still counted as clipped
      return odd ? 251 : 4;
    case Pattern::kInsideLimits:
      return odd ? 250 : 5;
    case Pattern::kLowerRows:  // a checkerboard in the last two rows, white above: the low
                               // end only in those two
      return LastTwoChecked(y, height, odd);
    case Pattern::kRightColumns:  // the same in the last two columns
      return LastTwoChecked(x, width, odd);
    case Pattern::kSwings23:  // one short of noise
      return Swinging(x, y, width, 23);
    case Pattern::kSwings24:
      return Swinging(x, y, width, 24);
    case Pattern::kSwingsDown23:
      return SwingingDown(x, y, height, 23);
    case Pattern::kSwingsDown24:
      return SwingingDown(x, y, height, 24);
  }
  return 128;
}

struct Case {
  const char* name;
  MacroblockShape shape;
  uint32_t block;  // 0..3 luma, 4 Cr, 5 Cb; at 100 Mb/s 4 Cr0, 5 Cr1, 6 Cb0, 7 Cb1
  Pattern pattern;
  bool withAc;
  bool noise;
};

bool IsHd(MacroblockShape shape) {
  return shape == MacroblockShape::kHdSquare || shape == MacroblockShape::kHdWide;
}

// Where a block of a macroblock at `place` lies: its plane (0 luma, 1 Cr, 2 Cb), top-left
// sample and size.
struct BlockArea {
  uint32_t plane, x, y, width, height;
};

BlockArea AreaOf(const dvvideo::MacroblockPlace& place, uint32_t block) {
  const MacroblockShape shape = place.shape;
  const uint32_t px = place.x, py = place.y;
  if (block < 4) {
    const bool inRow = shape == MacroblockShape::kWide || shape == MacroblockShape::kHdWide;
    return {0, px + (inRow ? block * 8 : (block % 2) * 8), py + (inRow ? 0 : (block / 2) * 8), 8,
            8};
  }
  if (IsHd(shape)) {  // Cr0 over Cr1 (side by side in the wide shape), then Cb
    const uint32_t second = (block - 4) % 2;
    return {block < 6 ? 1u : 2u, px / 2 + (shape == MacroblockShape::kHdWide ? second * 8 : 0),
            py + (shape == MacroblockShape::kHdSquare ? second * 8 : 0), 8, 8};
  }
  const uint32_t plane = block == 4 ? 1 : 2;
  if (shape == MacroblockShape::kSquare) return {plane, px / 2, py / 2, 8, 8};
  if (shape == MacroblockShape::kEdge) return {plane, px / 4, py, 4, 16};
  return {plane, px / 4, py, 8, 8};
}

class NoiseCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(NoiseCheckTest, TellsNoiseFromPicture) {
  const Case& c = GetParam();
  constexpr uint32_t kStride = 64;
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(kStride * 32, 128),
                                    std::vector<uint8_t>(kStride * 32, 128),
                                    std::vector<uint8_t>(kStride * 32, 128)};
  const dvvideo::MacroblockPlace place{16, 8, c.shape};
  const BlockArea area = AreaOf(place, c.block);
  uint8_t* plane = planes[area.plane].data();
  const uint32_t x0 = area.x, y0 = area.y, width = area.width, height = area.height;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      plane[(y0 + row) * kStride + x0 + column] = SampleOf(c.pattern, column, row, width, height);
    }
  }
  const bool hd = IsHd(c.shape);
  const uint32_t bit = hd || c.block < 4 ? 1u << c.block : c.block == 4 ? 0x10u : 0x20u;
  const dvvideo::DvPlaneTargets targets{planes[0].data(), planes[2].data(), planes[1].data(),
                                        kStride, kStride};
  const uint32_t all = hd ? 0xffu : 0x3fu;
  EXPECT_EQ(dvvideo::LooksLikeNoise(targets, place, c.withAc ? all : all & ~bit), c.noise);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, NoiseCheckTest,
    ::testing::Values(
        Case{"WideY0", MacroblockShape::kWide, 0, Pattern::kCheckerboard, true, true},
        Case{"WideY3", MacroblockShape::kWide, 3, Pattern::kCheckerboard, true, true},
        Case{"WideY3WithoutAc", MacroblockShape::kWide, 3, Pattern::kCheckerboard, false, false},
        Case{"WideY1Edge", MacroblockShape::kWide, 1, Pattern::kEdge, true, false},
        Case{"WideY2LowOnly", MacroblockShape::kWide, 2, Pattern::kLowOnly, true, false},
        Case{"WideY2Limits", MacroblockShape::kWide, 2, Pattern::kLimits, true, true},
        Case{"WideY2InsideLimits", MacroblockShape::kWide, 2, Pattern::kInsideLimits, true, false},
        Case{"WideY1LowerRows", MacroblockShape::kWide, 1, Pattern::kLowerRows, true, true},
        Case{"WideY3RightColumns", MacroblockShape::kWide, 3, Pattern::kRightColumns, true, true},
        Case{"WideCr", MacroblockShape::kWide, 4, Pattern::kCheckerboard, true, true},
        Case{"WideCbLimits", MacroblockShape::kWide, 5, Pattern::kLimits, true, true},
        Case{"SquareY2", MacroblockShape::kSquare, 2, Pattern::kCheckerboard, true, true},
        Case{"SquareY3Limits", MacroblockShape::kSquare, 3, Pattern::kLimits, true, true},
        Case{"SquareCb", MacroblockShape::kSquare, 5, Pattern::kCheckerboard, true, true},
        Case{"SquareCbLowerRows", MacroblockShape::kSquare, 5, Pattern::kLowerRows, true, true},
        Case{"SquareCrInsideLimits", MacroblockShape::kSquare, 4, Pattern::kInsideLimits, true,
             false},
        Case{"SquareY1Swings23", MacroblockShape::kSquare, 1, Pattern::kSwings23, true, false},
        Case{"SquareY1Swings24", MacroblockShape::kSquare, 1, Pattern::kSwings24, true, true},
        Case{"SquareY2SwingsDown23", MacroblockShape::kSquare, 2, Pattern::kSwingsDown23, true,
             false},
        Case{"SquareY2SwingsDown24", MacroblockShape::kSquare, 2, Pattern::kSwingsDown24, true,
             true},
        Case{"EdgeY1", MacroblockShape::kEdge, 1, Pattern::kCheckerboard, true, true},
        Case{"EdgeCr", MacroblockShape::kEdge, 4, Pattern::kCheckerboard, true, true},
        Case{"EdgeCbLimits", MacroblockShape::kEdge, 5, Pattern::kLimits, true, true},
        Case{"EdgeCbLowOnly", MacroblockShape::kEdge, 5, Pattern::kLowOnly, true, false},
        Case{"EdgeCrRightColumns", MacroblockShape::kEdge, 4, Pattern::kRightColumns, true, true},
        Case{"EdgeCbSwings23", MacroblockShape::kEdge, 5, Pattern::kSwings23, true, false},
        Case{"EdgeCbSwings24", MacroblockShape::kEdge, 5, Pattern::kSwings24, true, true},
        Case{"EdgeCrSwingsDown23", MacroblockShape::kEdge, 4, Pattern::kSwingsDown23, true, false},
        Case{"EdgeCrSwingsDown24", MacroblockShape::kEdge, 4, Pattern::kSwingsDown24, true, true},
        Case{"HdSquareY0", MacroblockShape::kHdSquare, 0, Pattern::kCheckerboard, true, true},
        Case{"HdSquareY1", MacroblockShape::kHdSquare, 1, Pattern::kCheckerboard, true, true},
        Case{"HdSquareY2LowerRows", MacroblockShape::kHdSquare, 2, Pattern::kLowerRows, true, true},
        Case{"HdSquareY3RightColumns", MacroblockShape::kHdSquare, 3, Pattern::kRightColumns, true,
             true},
        Case{"HdSquareY3WithoutAc", MacroblockShape::kHdSquare, 3, Pattern::kCheckerboard, false,
             false},
        Case{"HdSquareCr0", MacroblockShape::kHdSquare, 4, Pattern::kCheckerboard, true, true},
        Case{"HdSquareCr1LowerRows", MacroblockShape::kHdSquare, 5, Pattern::kLowerRows, true,
             true},
        Case{"HdSquareCb0Limits", MacroblockShape::kHdSquare, 6, Pattern::kLimits, true, true},
        Case{"HdSquareCb1", MacroblockShape::kHdSquare, 7, Pattern::kCheckerboard, true, true},
        Case{"HdSquareCb1Swings23", MacroblockShape::kHdSquare, 7, Pattern::kSwings23, true, false},
        Case{"HdSquareY1Edge", MacroblockShape::kHdSquare, 1, Pattern::kEdge, true, false},
        Case{"HdWideY0", MacroblockShape::kHdWide, 0, Pattern::kCheckerboard, true, true},
        Case{"HdWideY1RightColumns", MacroblockShape::kHdWide, 1, Pattern::kRightColumns, true,
             true},
        Case{"HdWideY2", MacroblockShape::kHdWide, 2, Pattern::kCheckerboard, true, true},
        Case{"HdWideY3LowerRows", MacroblockShape::kHdWide, 3, Pattern::kLowerRows, true, true},
        Case{"HdWideCr0", MacroblockShape::kHdWide, 4, Pattern::kCheckerboard, true, true},
        Case{"HdWideCr1RightColumns", MacroblockShape::kHdWide, 5, Pattern::kRightColumns, true,
             true},
        Case{"HdWideCb0LowOnly", MacroblockShape::kHdWide, 6, Pattern::kLowOnly, true, false},
        Case{"HdWideCb1", MacroblockShape::kHdWide, 7, Pattern::kCheckerboard, true, true},
        Case{"HdWideCb1WithoutAc", MacroblockShape::kHdWide, 7, Pattern::kCheckerboard, false,
             false}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
