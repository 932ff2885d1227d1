// The macroblock shuffle.
#include "engine/dv_macroblock_map.h"

namespace dvvideo {
namespace {

// Super block row offset (added to the DIF sequence number) and super block column of the five
// macroblocks of a video segment.
constexpr uint8_t kRowOffset[kMacroblocksPerSegment] = {2, 6, 8, 0, 4};
constexpr uint8_t kColumn[kMacroblocksPerSegment] = {2, 1, 3, 0, 4};
constexpr uint32_t kSuperBlockWidth = 144;
constexpr uint32_t kSuperBlockHeight = 48;

// Macroblock k (0..26) of a 4:2:0 super block: nine columns of three 16x16 macroblocks, taken
// down the even columns and up the odd ones.
MacroblockPlace Place420(uint32_t left, uint32_t top, uint32_t k) {
  const uint32_t column = k / 3;
  const uint32_t step = k % 3;
  const uint32_t row = column % 2 == 0 ? step : 2 - step;
  return {static_cast<uint16_t>(left + column * 16), static_cast<uint16_t>(top + row * 16),
          MacroblockShape::kSquare};
}

// A column of six 32x8 macroblocks of a 4:1:1 super block, down (even) or up (odd).
MacroblockPlace Column411(uint32_t x, uint32_t top, uint32_t step, bool down) {
  const uint32_t row = down ? step : 5 - step;
  return {static_cast<uint16_t>(x), static_cast<uint16_t>(top + row * 8), MacroblockShape::kWide};
}

// Macroblock k of a 4:1:1 super block of column c. Columns 0 and 2 hold four full columns and
// the upper half of a fifth, columns 1 and 3 the lower half of that fifth column and four full
// columns; column 4 holds four full columns and three 16x16 macroblocks at the right edge.
MacroblockPlace Place411(uint32_t c, uint32_t top, uint32_t k) {
  switch (c) {
    case 0:
    case 2: {
      const uint32_t left = c == 0 ? 0 : 288;
      if (k < 24) return Column411(left + (k / 6) * 32, top, k % 6, (k / 6) % 2 == 0);
      return {static_cast<uint16_t>(left + 128), static_cast<uint16_t>(top + (k - 24) * 8),
              MacroblockShape::kWide};
    }
    case 1:
    case 3: {
      const uint32_t half = c == 1 ? 128 : 416;
      if (k < 3) {
        return {static_cast<uint16_t>(half), static_cast<uint16_t>(top + 24 + k * 8),
                MacroblockShape::kWide};
      }
      const uint32_t n = k - 3;
      return Column411(half + 32 + (n / 6) * 32, top, n % 6, (n / 6) % 2 == 1);
    }
    default: {
      if (k < 24) return Column411(576 + (k / 6) * 32, top, k % 6, (k / 6) % 2 == 0);
      return {704, static_cast<uint16_t>(top + (k - 24) * 16), MacroblockShape::kEdge};
    }
  }
}

}  // namespace

MacroblockPlace PlaceMacroblock422(bool is625, uint32_t channel, uint32_t sequence,
                                   uint32_t segment, uint32_t macroblock) {
  const uint32_t rows = is625 ? 12 : 10;
  const uint32_t superRow = 2 * ((sequence + kRowOffset[macroblock]) % rows) + channel;
  const uint32_t column = segment / 3;
  const uint32_t step = segment % 3;
  const uint32_t row = column % 2 == 0 ? step : 2 - step;
  return {static_cast<uint16_t>(kColumn[macroblock] * kSuperBlockWidth + column * 16),
          static_cast<uint16_t>(superRow * 24 + row * 8), MacroblockShape::kPair};
}

MacroblockPlace PlaceMacroblock(DvChroma chroma, bool is625, uint32_t sequence, uint32_t segment,
                                uint32_t macroblock) {
  const uint32_t rows = is625 ? 12 : 10;
  const uint32_t superRow = (sequence + kRowOffset[macroblock]) % rows;
  const uint32_t superColumn = kColumn[macroblock];
  const uint32_t top = superRow * kSuperBlockHeight;
  if (chroma == DvChroma::k420) {
    return Place420(superColumn * kSuperBlockWidth, top, segment);
  }
  return Place411(superColumn, top, segment);
}

}  // namespace dvvideo
