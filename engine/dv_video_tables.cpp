// DV25 video tables. The codes, scans and steps are those of IEC 61834-2; the weights are
// computed from the standard's weighting formulas.
#include "engine/dv_video_tables.h"

#include <cmath>

namespace dvvideo {
namespace {

// (code, length without sign, run, amplitude) of every code of 12 bits or fewer; the end of
// block code is 0110. Longer codes are the escapes: 1111110 + 6-bit run (amplitude 0) and
// 1111111 + 8-bit amplitude (run 0).
struct VlcCode {
  uint16_t code;
  uint8_t length;
  uint8_t run;
  uint8_t amplitude;
};
constexpr VlcCode kCodes[] = {
    {0x000, 2, 0, 1},   {0x002, 3, 0, 2},   {0x006, 4, kEndOfBlock, 0}, {0x007, 4, 1, 1},
    {0x008, 4, 0, 3},   {0x009, 4, 0, 4},   {0x014, 5, 2, 1},           {0x015, 5, 1, 2},
    {0x016, 5, 0, 5},   {0x017, 5, 0, 6},   {0x030, 6, 3, 1},           {0x031, 6, 4, 1},
    {0x032, 6, 0, 7},   {0x033, 6, 0, 8},   {0x068, 7, 5, 1},           {0x069, 7, 6, 1},
    {0x06a, 7, 2, 2},   {0x06b, 7, 1, 3},   {0x06c, 7, 1, 4},           {0x06d, 7, 0, 9},
    {0x06e, 7, 0, 10},  {0x06f, 7, 0, 11},  {0x0e0, 8, 7, 1},           {0x0e1, 8, 8, 1},
    {0x0e2, 8, 9, 1},   {0x0e3, 8, 10, 1},  {0x0e4, 8, 3, 2},           {0x0e5, 8, 4, 2},
    {0x0e6, 8, 2, 3},   {0x0e7, 8, 1, 5},   {0x0e8, 8, 1, 6},           {0x0e9, 8, 1, 7},
    {0x0ea, 8, 0, 12},  {0x0eb, 8, 0, 13},  {0x0ec, 8, 0, 14},          {0x0ed, 8, 0, 15},
    {0x0ee, 8, 0, 16},  {0x0ef, 8, 0, 17},  {0x1e0, 9, 11, 1},          {0x1e1, 9, 12, 1},
    {0x1e2, 9, 13, 1},  {0x1e3, 9, 14, 1},  {0x1e4, 9, 5, 2},           {0x1e5, 9, 6, 2},
    {0x1e6, 9, 3, 3},   {0x1e7, 9, 4, 3},   {0x1e8, 9, 2, 4},           {0x1e9, 9, 2, 5},
    {0x1ea, 9, 1, 8},   {0x1eb, 9, 0, 18},  {0x1ec, 9, 0, 19},          {0x1ed, 9, 0, 20},
    {0x1ee, 9, 0, 21},  {0x1ef, 9, 0, 22},  {0x3e0, 10, 5, 3},          {0x3e1, 10, 3, 4},
    {0x3e2, 10, 3, 5},  {0x3e3, 10, 2, 6},  {0x3e4, 10, 1, 9},          {0x3e5, 10, 1, 10},
    {0x3e6, 10, 1, 11}, {0x7ce, 11, 0, 0},  {0x7cf, 11, 1, 0},          {0x7d0, 11, 6, 3},
    {0x7d1, 11, 4, 4},  {0x7d2, 11, 3, 6},  {0x7d3, 11, 1, 12},         {0x7d4, 11, 1, 13},
    {0x7d5, 11, 1, 14}, {0xfac, 12, 2, 0},  {0xfad, 12, 3, 0},          {0xfae, 12, 4, 0},
    {0xfaf, 12, 5, 0},  {0xfb0, 12, 7, 2},  {0xfb1, 12, 8, 2},          {0xfb2, 12, 9, 2},
    {0xfb3, 12, 10, 2}, {0xfb4, 12, 7, 3},  {0xfb5, 12, 8, 3},          {0xfb6, 12, 4, 5},
    {0xfb7, 12, 3, 7},  {0xfb8, 12, 2, 7},  {0xfb9, 12, 2, 8},          {0xfba, 12, 2, 9},
    {0xfbb, 12, 2, 10}, {0xfbc, 12, 2, 11}, {0xfbd, 12, 1, 15},         {0xfbe, 12, 1, 16},
    {0xfbf, 12, 1, 17},
};

// The 2-4-8 scan (rows 0..3 field sum, rows 4..7 field difference).
constexpr uint8_t kScan248[64] = {
    0,  32, 1,  33, 8,  40, 2,  34, 9,  41, 16, 48, 24, 56, 17, 49, 10, 42, 3,  35, 4,  36,
    11, 43, 18, 50, 25, 57, 26, 58, 19, 51, 12, 44, 5,  37, 6,  38, 13, 45, 20, 52, 27, 59,
    28, 60, 21, 53, 14, 46, 7,  39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63,
};

// Quantisation step exponents by (quantisation number + class offset) and area.
constexpr uint8_t kStepShift[22][4] = {
    {3, 3, 4, 4}, {3, 3, 4, 4}, {2, 3, 3, 4}, {2, 3, 3, 4}, {2, 2, 3, 3}, {2, 2, 3, 3},
    {1, 2, 2, 3}, {1, 2, 2, 3}, {1, 1, 2, 2}, {1, 1, 2, 2}, {0, 1, 1, 2}, {0, 1, 1, 2},
    {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
};
constexpr uint8_t kClassOffset[4] = {6, 3, 0, 1};
constexpr uint8_t kAreaStart[4] = {0, 6, 21, 43};

struct Tables {
  VlcEntry vlc[1u << kVlcIndexBits];
  VlcEntry shortVlc[1u << kShortVlcIndexBits];
  uint8_t scan88[64];
  uint8_t area[64];
  int32_t dequant[2][4][16][64];

  Tables() {
    for (const VlcCode& c : kCodes) {
      if (c.amplitude == 0) {
        const uint8_t skip = c.run == kEndOfBlock ? kEndOfBlock : static_cast<uint8_t>(c.run + 1);
        Fill(c.code, c.length, VlcEntry{c.length, skip, 0});
      } else {
        const uint32_t withSign = static_cast<uint32_t>(c.code) << 1;
        const uint8_t length = static_cast<uint8_t>(c.length + 1);
        Fill(withSign, length, VlcEntry{length, c.run, static_cast<int16_t>(c.amplitude)});
        Fill(withSign | 1, length, VlcEntry{length, c.run, static_cast<int16_t>(-c.amplitude)});
      }
    }
    for (uint32_t run = 0; run < 64; ++run) {
      Fill((0x7eu << 6) | run, 13, VlcEntry{13, static_cast<uint8_t>(run + 1), 0});
    }
    BuildShortCodes();
    BuildZigzag();
    for (uint32_t i = 0; i < 64; ++i) {
      area[i] = i >= kAreaStart[3] ? 3 : i >= kAreaStart[2] ? 2 : i >= kAreaStart[1] ? 1 : 0;
    }
    BuildDequantisers();
  }

  // The entries of the codes that fit in kShortVlcIndexBits bits.
  void BuildShortCodes() {
    constexpr uint32_t kDropped = kVlcIndexBits - kShortVlcIndexBits;
    for (uint32_t i = 0; i < (1u << kShortVlcIndexBits); ++i) {
      const VlcEntry& e = vlc[i << kDropped];
      shortVlc[i] = e.length <= kShortVlcIndexBits ? e : VlcEntry{0, 0, 0};
    }
  }

  void Fill(uint32_t code, uint32_t length, VlcEntry entry) {
    const uint32_t spare = kVlcIndexBits - length;
    for (uint32_t i = 0; i < (1u << spare); ++i) vlc[(code << spare) + i] = entry;
  }

  // The 8-8 scan: anti-diagonals, alternately up-right and down-left, from the DC.
  void BuildZigzag() {
    uint32_t n = 0;
    for (int d = 0; d < 15; ++d) {
      for (int i = 0; i <= d; ++i) {
        const int row = (d % 2 == 0) ? d - i : i;
        const int col = d - row;
        if (row < 8 && col < 8) scan88[n++] = static_cast<uint8_t>(row * 8 + col);
      }
    }
  }

  // w(k) of the weighting, from the cosines CSk = cos(k pi / 16).
  static double W(int k) {
    const double pi = 3.14159265358979323846;
    auto cs = [pi](int i) { return std::cos(i * pi / 16.0); };
    switch (k) {
      case 0:
        return 1.0;
      case 1:
        return cs(4) / (4.0 * cs(7) * cs(2));
      case 2:
        return cs(4) / (2.0 * cs(6));
      case 3:
        return 1.0 / (2.0 * cs(5));
      case 4:
        return 7.0 / 8.0;
      case 5:
        return cs(4) / cs(3);
      case 6:
        return cs(4) / cs(2);
      default:
        return cs(4) / cs(1);
    }
  }

  // The weight of the coefficient at place p of a block of the mode.
  static double Weight(DctMode mode, uint32_t p) {
    if (p == 0) return 0.25;
    const int row = static_cast<int>(p / 8);
    const int col = static_cast<int>(p % 8);
    if (mode == kDct88) return W(col) * W(row) / 2.0;
    return W(col) * W(2 * (row % 4)) / 2.0;
  }

  void BuildDequantisers() {
    for (int m = 0; m < 2; ++m) {
      const DctMode mode = static_cast<DctMode>(m);
      const uint8_t* scan = mode == kDct88 ? scan88 : kScan248;
      for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t q = 0; q < 16; ++q) {
          for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t shift = kStepShift[q + kClassOffset[c]][area[i]] + (c == 3 ? 1 : 0);
            const double factor = static_cast<double>(1u << shift) / Weight(mode, scan[i]);
            dequant[m][c][q][i] = static_cast<int32_t>(
                std::lround(factor * (1 << (kDequantShift + kCoefficientFractionBits))));
          }
        }
      }
    }
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const VlcEntry* VlcTable() { return TheTables().vlc; }
const VlcEntry* ShortVlcTable() { return TheTables().shortVlc; }

VlcEntry VlcEntryAt(uint32_t index) {
  const auto starts = [index](uint32_t code, uint32_t length) {
    return (index >> (kVlcIndexBits - length)) == code;
  };
  for (const VlcCode& c : kCodes) {
    if (c.amplitude == 0) {
      if (!starts(c.code, c.length)) continue;
      const uint8_t skip = c.run == kEndOfBlock ? kEndOfBlock : static_cast<uint8_t>(c.run + 1);
      return VlcEntry{c.length, skip, 0};
    }
    const uint32_t length = c.length + 1u;
    const uint32_t sign = (index >> (kVlcIndexBits - length)) & 1u;
    if (!starts((static_cast<uint32_t>(c.code) << 1) | sign, length)) continue;
    const auto amplitude = static_cast<int16_t>(sign != 0 ? -c.amplitude : c.amplitude);
    return VlcEntry{static_cast<uint8_t>(length), c.run, amplitude};
  }
  if (starts(0x7e, 7)) return VlcEntry{13, static_cast<uint8_t>((index & 63u) + 1), 0};
  return VlcEntry{0, 0, 0};
}

const uint8_t* Scan(DctMode mode) { return mode == kDct88 ? TheTables().scan88 : kScan248; }

const uint8_t* ScanArea() { return TheTables().area; }

const int32_t* Dequantiser(DctMode mode, uint32_t blockClass, uint32_t qno) {
  return TheTables().dequant[mode][blockClass & 3][qno & 15];
}

}  // namespace dvvideo
