// The 100 Mb/s macroblock shuffles.
#include "engine/dv_hd_macroblock_map.h"

namespace dvvideo {
namespace {

// Both pictures are 67 rows of 16x16 macroblocks and a last row of 32x8 ones. Their columns
// form five groups (starting at kGroupColumn) of 18 (the 60 Hz picture's last group 8 wide),
// each a left and a right half of nine for the two DIF channel pairs. A super block is the
// nine columns of a half by R rows taken every R + 1: R = 5 over rows 4..63 at 60 Hz, R = 11
// over rows 1..66 at 50 Hz, super block after super block two rows down, and a channel of the
// pair one row below the other. The segment's five macroblocks take one super block of each
// group, in rows turned by kRowTurn and the channel; a super block is filled column after
// column, down its rows from the turned one.
constexpr uint8_t kGroupColumn[5] = {36, 18, 54, 0, 72};
constexpr uint8_t kRowTurn[5] = {1, 3, 4, 0, 2};

// The rest of the 60 Hz picture (rows 0..3 and 64..66, and the last row, whose macroblocks are
// given in units of 32 columns and as row 67) in the order the fifth group's macroblocks that
// do not lie in it take, channel after channel, sequence after sequence.
constexpr uint8_t kRest[600][2] = {
    {60, 0},  {10, 65}, {50, 65}, {0, 0},   {30, 0},  {60, 2},  {20, 64}, {60, 64}, {0, 2},
    {30, 2},  {70, 0},  {20, 66}, {60, 66}, {10, 0},  {40, 0},  {70, 2},  {30, 65}, {70, 65},
    {10, 2},  {40, 2},  {0, 64},  {40, 64}, {0, 67},  {20, 0},  {50, 0},  {0, 66},  {40, 66},
    {20, 67}, {20, 2},  {50, 2},  {51, 65}, {1, 0},   {31, 0},  {61, 0},  {11, 65}, {52, 65},
    {2, 0},   {32, 0},  {62, 0},  {12, 65}, {53, 65}, {3, 0},   {33, 0},  {63, 0},  {13, 65},
    {54, 65}, {4, 0},   {34, 0},  {64, 0},  {14, 65}, {55, 65}, {5, 0},   {35, 0},  {65, 0},
    {15, 65}, {56, 65}, {6, 0},   {36, 0},  {66, 0},  {16, 65}, {57, 65}, {7, 0},   {37, 0},
    {67, 0},  {17, 65}, {58, 65}, {8, 0},   {38, 0},  {68, 0},  {18, 65}, {59, 65}, {9, 0},
    {39, 0},  {69, 0},  {19, 65}, {61, 64}, {1, 2},   {31, 2},  {61, 2},  {21, 64}, {62, 64},
    {2, 2},   {32, 2},  {62, 2},  {22, 64}, {63, 64}, {3, 2},   {33, 2},  {63, 2},  {23, 64},
    {64, 64}, {4, 2},   {34, 2},  {64, 2},  {24, 64}, {65, 64}, {5, 2},   {35, 2},  {65, 2},
    {25, 64}, {66, 64}, {6, 2},   {36, 2},  {66, 2},  {26, 64}, {67, 64}, {7, 2},   {37, 2},
    {67, 2},  {27, 64}, {68, 64}, {8, 2},   {38, 2},  {68, 2},  {28, 64}, {69, 64}, {9, 2},
    {39, 2},  {69, 2},  {29, 64}, {61, 66}, {11, 0},  {41, 0},  {71, 0},  {21, 66}, {62, 66},
    {12, 0},  {42, 0},  {72, 0},  {22, 66}, {63, 66}, {13, 0},  {43, 0},  {73, 0},  {23, 66},
    {64, 66}, {14, 0},  {44, 0},  {74, 0},  {24, 66}, {65, 66}, {15, 0},  {45, 0},  {75, 0},
    {25, 66}, {66, 66}, {16, 0},  {46, 0},  {76, 0},  {26, 66}, {67, 66}, {17, 0},  {47, 0},
    {77, 0},  {27, 66}, {68, 66}, {18, 0},  {48, 0},  {78, 0},  {28, 66}, {69, 66}, {19, 0},
    {49, 0},  {79, 0},  {29, 66}, {71, 65}, {11, 2},  {41, 2},  {71, 2},  {31, 65}, {72, 65},
    {12, 2},  {42, 2},  {72, 2},  {32, 65}, {73, 65}, {13, 2},  {43, 2},  {73, 2},  {33, 65},
    {74, 65}, {14, 2},  {44, 2},  {74, 2},  {34, 65}, {75, 65}, {15, 2},  {45, 2},  {75, 2},
    {35, 65}, {76, 65}, {16, 2},  {46, 2},  {76, 2},  {36, 65}, {77, 65}, {17, 2},  {47, 2},
    {77, 2},  {37, 65}, {78, 65}, {18, 2},  {48, 2},  {78, 2},  {38, 65}, {79, 65}, {19, 2},
    {49, 2},  {79, 2},  {39, 65}, {1, 67},  {21, 0},  {51, 0},  {1, 64},  {41, 64}, {2, 67},
    {22, 0},  {52, 0},  {2, 64},  {42, 64}, {3, 67},  {23, 0},  {53, 0},  {3, 64},  {43, 64},
    {4, 67},  {24, 0},  {54, 0},  {4, 64},  {44, 64}, {5, 67},  {25, 0},  {55, 0},  {5, 64},
    {45, 64}, {6, 67},  {26, 0},  {56, 0},  {6, 64},  {46, 64}, {7, 67},  {27, 0},  {57, 0},
    {7, 64},  {47, 64}, {8, 67},  {28, 0},  {58, 0},  {8, 64},  {48, 64}, {9, 67},  {29, 0},
    {59, 0},  {9, 64},  {49, 64}, {21, 67}, {21, 2},  {51, 2},  {1, 66},  {41, 66}, {22, 67},
    {22, 2},  {52, 2},  {2, 66},  {42, 66}, {23, 67}, {23, 2},  {53, 2},  {3, 66},  {43, 66},
    {24, 67}, {24, 2},  {54, 2},  {4, 66},  {44, 66}, {25, 67}, {25, 2},  {55, 2},  {5, 66},
    {45, 66}, {26, 67}, {26, 2},  {56, 2},  {6, 66},  {46, 66}, {27, 67}, {27, 2},  {57, 2},
    {7, 66},  {47, 66}, {28, 67}, {28, 2},  {58, 2},  {8, 66},  {48, 66}, {29, 67}, {29, 2},
    {59, 2},  {9, 66},  {49, 66}, {30, 1},  {60, 1},  {10, 66}, {50, 66}, {0, 1},   {30, 3},
    {60, 3},  {20, 65}, {60, 65}, {0, 3},   {40, 1},  {70, 1},  {30, 64}, {70, 64}, {10, 1},
    {40, 3},  {70, 3},  {30, 66}, {70, 66}, {10, 3},  {50, 1},  {0, 65},  {40, 65}, {10, 67},
    {20, 1},  {50, 3},  {10, 64}, {50, 64}, {30, 67}, {20, 3},  {11, 66}, {51, 66}, {1, 1},
    {31, 1},  {61, 1},  {12, 66}, {52, 66}, {2, 1},   {32, 1},  {62, 1},  {13, 66}, {53, 66},
    {3, 1},   {33, 1},  {63, 1},  {14, 66}, {54, 66}, {4, 1},   {34, 1},  {64, 1},  {15, 66},
    {55, 66}, {5, 1},   {35, 1},  {65, 1},  {16, 66}, {56, 66}, {6, 1},   {36, 1},  {66, 1},
    {17, 66}, {57, 66}, {7, 1},   {37, 1},  {67, 1},  {18, 66}, {58, 66}, {8, 1},   {38, 1},
    {68, 1},  {19, 66}, {59, 66}, {9, 1},   {39, 1},  {69, 1},  {21, 65}, {61, 65}, {1, 3},
    {31, 3},  {61, 3},  {22, 65}, {62, 65}, {2, 3},   {32, 3},  {62, 3},  {23, 65}, {63, 65},
    {3, 3},   {33, 3},  {63, 3},  {24, 65}, {64, 65}, {4, 3},   {34, 3},  {64, 3},  {25, 65},
    {65, 65}, {5, 3},   {35, 3},  {65, 3},  {26, 65}, {66, 65}, {6, 3},   {36, 3},  {66, 3},
    {27, 65}, {67, 65}, {7, 3},   {37, 3},  {67, 3},  {28, 65}, {68, 65}, {8, 3},   {38, 3},
    {68, 3},  {29, 65}, {69, 65}, {9, 3},   {39, 3},  {69, 3},  {31, 64}, {71, 64}, {11, 1},
    {41, 1},  {71, 1},  {32, 64}, {72, 64}, {12, 1},  {42, 1},  {72, 1},  {33, 64}, {73, 64},
    {13, 1},  {43, 1},  {73, 1},  {34, 64}, {74, 64}, {14, 1},  {44, 1},  {74, 1},  {35, 64},
    {75, 64}, {15, 1},  {45, 1},  {75, 1},  {36, 64}, {76, 64}, {16, 1},  {46, 1},  {76, 1},
    {37, 64}, {77, 64}, {17, 1},  {47, 1},  {77, 1},  {38, 64}, {78, 64}, {18, 1},  {48, 1},
    {78, 1},  {39, 64}, {79, 64}, {19, 1},  {49, 1},  {79, 1},  {31, 66}, {71, 66}, {11, 3},
    {41, 3},  {71, 3},  {32, 66}, {72, 66}, {12, 3},  {42, 3},  {72, 3},  {33, 66}, {73, 66},
    {13, 3},  {43, 3},  {73, 3},  {34, 66}, {74, 66}, {14, 3},  {44, 3},  {74, 3},  {35, 66},
    {75, 66}, {15, 3},  {45, 3},  {75, 3},  {36, 66}, {76, 66}, {16, 3},  {46, 3},  {76, 3},
    {37, 66}, {77, 66}, {17, 3},  {47, 3},  {77, 3},  {38, 66}, {78, 66}, {18, 3},  {48, 3},
    {78, 3},  {39, 66}, {79, 66}, {19, 3},  {49, 3},  {79, 3},  {41, 65}, {11, 67}, {21, 1},
    {51, 1},  {1, 65},  {42, 65}, {12, 67}, {22, 1},  {52, 1},  {2, 65},  {43, 65}, {13, 67},
    {23, 1},  {53, 1},  {3, 65},  {44, 65}, {14, 67}, {24, 1},  {54, 1},  {4, 65},  {45, 65},
    {15, 67}, {25, 1},  {55, 1},  {5, 65},  {46, 65}, {16, 67}, {26, 1},  {56, 1},  {6, 65},
    {47, 65}, {17, 67}, {27, 1},  {57, 1},  {7, 65},  {48, 65}, {18, 67}, {28, 1},  {58, 1},
    {8, 65},  {49, 65}, {19, 67}, {29, 1},  {59, 1},  {9, 65},  {51, 64}, {31, 67}, {21, 3},
    {51, 3},  {11, 64}, {52, 64}, {32, 67}, {22, 3},  {52, 3},  {12, 64}, {53, 64}, {33, 67},
    {23, 3},  {53, 3},  {13, 64}, {54, 64}, {34, 67}, {24, 3},  {54, 3},  {14, 64}, {55, 64},
    {35, 67}, {25, 3},  {55, 3},  {15, 64}, {56, 64}, {36, 67}, {26, 3},  {56, 3},  {16, 64},
    {57, 64}, {37, 67}, {27, 3},  {57, 3},  {17, 64}, {58, 64}, {38, 67}, {28, 3},  {58, 3},
    {18, 64}, {59, 64}, {39, 67}, {29, 3},  {59, 3},  {19, 64},
};

HdMacroblockPlace Square(uint32_t column, uint32_t row) {
  return {static_cast<uint16_t>(column * 16), static_cast<uint16_t>(row * 16), false, true};
}
HdMacroblockPlace Wide(uint32_t column) {
  return {static_cast<uint16_t>(column * 32), 1072, true, true};
}

void Place60(HdMacroblockPlace places[]) {
  uint32_t rest = 0;
  for (uint32_t ch = 0; ch < 4; ++ch) {
    for (uint32_t j = 0; j < 5; ++j) {
      const uint32_t turn = (kRowTurn[j] + 2 * ch) % 5;
      for (uint32_t s = 0; s < 10; ++s) {
        for (uint32_t k = 0; k < 27; ++k) {
          const uint32_t p = s * 27 + k;
          const uint32_t block = p / 45;
          const uint32_t m = p % 45;
          const uint32_t column = m / 5;
          HdMacroblockPlace& place = places[(ch * 10 + s) * kMacroblocksPerSequence + k * 5 + j];
          if (j == 4 && ((ch & 1) != 0 || column >= 8)) {
            const uint8_t* r = kRest[rest++];
            place = r[1] == 67 ? Wide(r[0]) : Square(r[0], r[1]);
            continue;
          }
          place = Square(kGroupColumn[j] + (ch & 1) * 9 + column,
                         4 + 2 * block + (ch >> 1) + 12 * ((m % 5 + turn) % 5));
        }
      }
    }
  }
}

// At 50 Hz the eleventh sequence of the first channel holds row 0 and the last row, those of
// the other channels nothing shown.
HdMacroblockPlace Place50(uint32_t ch, uint32_t s, uint32_t k, uint32_t j) {
  if (s == 11) {
    const uint32_t n = j * 27 + k;
    if (ch != 0) return HdMacroblockPlace{0, 0, false, false};
    return n < 90 ? Square(n, 0) : Wide(n - 90);
  }
  const uint32_t turn = (2 * kRowTurn[j] + 4 * ch) % 11;
  const uint32_t p = s * 27 + k;
  const uint32_t block = p / 99;
  const uint32_t m = p % 99;
  return Square(kGroupColumn[j] + (ch & 1) * 9 + m / 11,
                1 + 2 * block + (ch >> 1) + 6 * ((m % 11 + turn) % 11));
}

void Place50(HdMacroblockPlace places[]) {
  for (uint32_t n = 0; n < Hd1080Macroblocks(true); ++n) {
    const uint32_t sequence = n / kMacroblocksPerSequence;
    places[n] = Place50(sequence / 12, sequence % 12, (n % kMacroblocksPerSequence) / 5, n % 5);
  }
}

// The 720-line picture is 45 rows of 60 macroblocks: five groups of twelve columns (starting
// at 12 x kGroupOrder), a left and a right half of six for the two DIF channels. A super block
// is the six columns of a half by nine rows; the segment's five macroblocks take one super
// block of each group, in the rows turned by kRowTurn and the channel, filled column after
// column, down its rows.
constexpr uint8_t kGroupOrder[5] = {2, 1, 3, 0, 4};

HdMacroblockPlace Place720(uint32_t ch, uint32_t s, uint32_t k, uint32_t j) {
  if (s >= 10) return HdMacroblockPlace{0, 0, false, false};
  const uint32_t p = s * 27 + k;
  const uint32_t m = p % 30;
  const uint32_t turn = (kRowTurn[j] + 2 * ch) % 5;
  return Square(12 * kGroupOrder[j] + 6 * ch + m / 5, p / 30 + 9 * ((m % 5 + turn) % 5));
}

}  // namespace

void PlaceHd720Macroblocks(bool is625, HdMacroblockPlace places[kMaxHd720Macroblocks]) {
  const uint32_t perChannel = is625 ? 12 : 10;
  for (uint32_t n = 0; n < Hd720Macroblocks(is625); ++n) {
    const uint32_t sequence = n / kMacroblocksPerSequence;
    places[n] = Place720(sequence / perChannel, sequence % perChannel,
                         (n % kMacroblocksPerSequence) / 5, n % 5);
  }
}

void PlaceHd1080Macroblocks(bool is625, HdMacroblockPlace places[kMaxHd1080Macroblocks]) {
  if (is625) {
    Place50(places);
  } else {
    Place60(places);
  }
}

}  // namespace dvvideo
