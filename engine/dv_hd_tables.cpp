// 100 Mb/s dequantisers.
#include "engine/dv_hd_tables.h"

#include <cmath>

#include "engine/dv_video_tables.h"

namespace dvvideo {
namespace {

// Quantisation step x 2 by quantisation number (1..15; 0 taken as 1); each class above 0
// doubles it.
constexpr uint8_t kStepTimesTwo[16] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 16, 18, 20, 22, 24, 28, 52};

// Weights x 16 of the 1080-line system by place (row = vertical frequency); the DC has a
// weight of its own and is not read from here.
constexpr uint8_t kLumaWeight[64] = {
    16, 16, 17, 18,  18, 19, 42, 44, 16, 17, 18,  18,  19, 38, 43, 45, 17,  18,  19,  19,  40, 41,
    45, 48, 18, 18,  19, 40, 41, 42, 46, 49, 18,  19,  40, 41, 42, 43, 48,  101, 19,  38,  41, 42,
    43, 44, 98, 104, 42, 43, 45, 46, 48, 98, 109, 116, 44, 45, 48, 49, 101, 104, 116, 123,
};
constexpr uint8_t kChromaWeight[64] = {
    16, 16, 17, 25, 26,  26,  42,  44,  16, 17, 25, 25,  26,  38,  43,  91,
    17, 25, 26, 27, 40,  41,  91,  96,  25, 25, 27, 40,  41,  84,  93,  197,
    26, 26, 40, 41, 84,  86,  190, 203, 26, 38, 41, 84,  86,  178, 197, 208,
    42, 43, 91, 93, 190, 197, 217, 232, 44, 91, 96, 197, 203, 208, 232, 246,
};

struct Tables {
  int32_t dequant[2][4][16][64];
  Tables() {
    const uint8_t* scan = Scan(kDct88);
    for (int c = 0; c < 2; ++c) {
      const uint8_t* weight = c == 0 ? kLumaWeight : kChromaWeight;
      for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t q = 0; q < 16; ++q) {
          for (uint32_t i = 0; i < 64; ++i) {
            const double factor =
                kStepTimesTwo[q] * static_cast<double>(1u << k) / 2.0 * weight[scan[i]] / 16.0;
            dequant[c][k][q][i] = static_cast<int32_t>(
                std::lround(factor * (1 << (kDequantShift + kCoefficientFractionBits))));
          }
        }
      }
    }
  }
};

}  // namespace

const int32_t* DequantiserHd1080(bool chroma, uint32_t blockClass, uint32_t qno) {
  static const Tables tables;
  return tables.dequant[chroma ? 1 : 0][blockClass & 3][qno & 15];
}

}  // namespace dvvideo
