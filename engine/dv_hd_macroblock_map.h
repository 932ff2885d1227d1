// Where each macroblock of a 100 Mb/s frame lies in its picture: 1280 x 1080 at 60 Hz (ten
// DIF sequences a channel), 1440 x 1080 at 50 Hz (twelve), and 960 x 720 at both rates.
#ifndef TAVDV_ENGINE_DV_HD_MACROBLOCK_MAP_H_
#define TAVDV_ENGINE_DV_HD_MACROBLOCK_MAP_H_

#include <cstdint>

#include "engine/dv_macroblock_map.h"

namespace dvvideo {

constexpr uint32_t kHd1080Height = 1080;
inline uint32_t Hd1080Width(bool is625) { return is625 ? 1440u : 1280u; }
inline uint32_t Hd1080Macroblocks(bool is625) {
  return 4u * (is625 ? 12u : 10u) * kMacroblocksPerSequence;
}
constexpr uint32_t kMaxHd1080Macroblocks = 4 * 12 * kMacroblocksPerSequence;

// A macroblock's luma samples: Y0 Y1 over Y2 Y3 (16x16) with Cr0 over Cr1 and Cb0 over Cb1
// (8x16 each), or, on the picture's last eight lines, Y0..Y3 side by side (32x8) with Cr0 Cr1
// and Cb0 Cb1 side by side.
struct HdMacroblockPlace {
  uint16_t x;  // luma column of the top-left sample
  uint16_t y;  // luma line of the top-left sample
  bool wide;   // 32x8
  bool shown;  // false for the 50 Hz frame's macroblocks that lie in no picture
};

// Fills places[n] for every macroblock n = sequence * 135 + segment * 5 + macroblock of the
// system, the sequences of the four DIF channels one after the other.
void PlaceHd1080Macroblocks(bool is625, HdMacroblockPlace places[kMaxHd1080Macroblocks]);

// The 720-line picture: 960 x 720 stored, 16x16 macroblocks only, ten DIF sequences a channel
// at 60 Hz. A 50 Hz frame has twelve, the last two of each channel in no picture.
constexpr uint32_t kHd720Width = 960;
constexpr uint32_t kHd720Height = 720;
inline uint32_t Hd720Macroblocks(bool is625) {
  return 2u * (is625 ? 12u : 10u) * kMacroblocksPerSequence;
}
constexpr uint32_t kMaxHd720Macroblocks = 2 * 12 * kMacroblocksPerSequence;

// As PlaceHd1080Macroblocks, for the two DIF channels of a 720-line frame.
void PlaceHd720Macroblocks(bool is625, HdMacroblockPlace places[kMaxHd720Macroblocks]);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD_MACROBLOCK_MAP_H_
