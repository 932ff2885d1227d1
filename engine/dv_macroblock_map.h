// Where each macroblock of a DV25 frame lies in the picture (the macroblock shuffle of
// IEC 61834-2 and SMPTE 314M): DIF sequence i, video segment k and macroblock j of the segment
// name a super block and a place in it.
#ifndef TAVDV_ENGINE_DV_MACROBLOCK_MAP_H_
#define TAVDV_ENGINE_DV_MACROBLOCK_MAP_H_

#include <cstdint>

#include "engine/dv_planes.h"

namespace dvvideo {

constexpr uint32_t kSegmentsPerSequence = 27;
constexpr uint32_t kMacroblocksPerSegment = 5;
// One a video DIF block: macroblock n of a frame is sequence * 135 + segment * 5 + macroblock.
constexpr uint32_t kMacroblocksPerSequence = kSegmentsPerSequence * kMacroblocksPerSegment;

// The shape of a macroblock's four luma blocks and its two chroma blocks:
//   kWide (4:1:1): Y0..Y3 side by side (32x8), chroma 8x8 blocks of 180-wide planes;
//   kSquare (4:2:0): Y0 Y1 over Y2 Y3 (16x16), chroma 8x8 blocks of 360x(H/2) planes;
//   kEdge (4:1:1, the right 16 columns): Y0 Y1 over Y2 Y3, each chroma block holding a 4x16
//          column of the chroma planes, its left half the upper 8 lines and its right half the
//          lower 8;
//   kPair (4:2:2): Y0 and Y1 side by side (16x8) in the first and third block areas, the
//          second and fourth areas empty; chroma 8x8 blocks of 360-wide planes;
//   kHdSquare (100 Mb/s 1080-line): Y0 Y1 over Y2 Y3 (16x16), chroma 8x16 (two 8x8 blocks one
//          over the other) of planes half as wide as the luma;
//   kHdWide (the same pictures' last eight lines): Y0..Y3 side by side (32x8), chroma 16x8;
//   kHidden (50 Hz 1080-line frames): a macroblock no picture shows.
enum class MacroblockShape : uint8_t { kWide, kSquare, kEdge, kPair, kHdSquare, kHdWide, kHidden };

struct MacroblockPlace {
  uint16_t x;  // luma column of the top-left sample
  uint16_t y;  // luma line of the top-left sample
  MacroblockShape shape;
};

MacroblockPlace PlaceMacroblock(DvChroma chroma, bool is625, uint32_t sequence, uint32_t segment,
                                uint32_t macroblock);

// The same for a 50 Mb/s frame, whose DIF channel (0 or 1) counts too: its super blocks are 144
// x 24 (nine columns of three 16x8 macroblocks, down the even columns and up the odd ones), the
// channels taking the even and the odd super block rows.
MacroblockPlace PlaceMacroblock422(bool is625, uint32_t channel, uint32_t sequence,
                                   uint32_t segment, uint32_t macroblock);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_MACROBLOCK_MAP_H_
