// 100 Mb/s dequantisers.
#include "engine/dv_hd_tables.h"

#include <cmath>

#include "engine/dv_video_tables.h"

namespace dvvideo {
namespace {

// Quantisation step x 2 by quantisation number (1..15; 0 taken as 1); each class above 0
// doubles it.
constexpr uint8_t kStepTimesTwo[16] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 16, 18, 20, 22, 24, 28, 52};

// Weights x 16 by place (row = vertical frequency); the DC has a weight of its own and is not
// read from here. Those of the 1080-line system:
constexpr uint8_t kLuma1080Weight[64] = {
    16, 16, 17, 18,  18, 19, 42, 44, 16, 17, 18,  18,  19, 38, 43, 45, 17,  18,  19,  19,  40, 41,
    45, 48, 18, 18,  19, 40, 41, 42, 46, 49, 18,  19,  40, 41, 42, 43, 48,  101, 19,  38,  41, 42,
    43, 44, 98, 104, 42, 43, 45, 46, 48, 98, 109, 116, 44, 45, 48, 49, 101, 104, 116, 123,
};
constexpr uint8_t kChroma1080Weight[64] = {
    16, 16, 17, 25, 26,  26,  42,  44,  16, 17, 25, 25,  26,  38,  43,  91,
    17, 25, 26, 27, 40,  41,  91,  96,  25, 25, 27, 40,  41,  84,  93,  197,
    26, 26, 40, 41, 84,  86,  190, 203, 26, 38, 41, 84,  86,  178, 197, 208,
    42, 43, 91, 93, 190, 197, 217, 232, 44, 91, 96, 197, 203, 208, 232, 246,
};

// Weights x 16 of the 720-line system, measured from libavcodec's pictures of blocks that
// carry one coefficient each.
constexpr uint16_t kLuma720Weight[64] = {
    16, 16, 17,  18,  18, 19, 42, 44, 16, 17,  18,  18,  19, 38, 43, 68, 17,  18,  19,  19,  40, 41,
    68, 96, 18,  18,  19, 40, 41, 63, 92, 98,  18,  19,  40, 41, 63, 86, 96,  202, 19,  38,  41, 63,
    86, 88, 196, 208, 42, 43, 68, 92, 96, 196, 218, 232, 44, 68, 96, 98, 202, 208, 232, 246,
};
constexpr uint16_t kChroma720Weight[64] = {
    16, 24, 26,  36,  36,  38,  84,  88,  24, 26,  36,  36,  38,  76,  86,  182,
    26, 36, 38,  38,  80,  82,  182, 192, 36, 36,  38,  80,  82,  168, 186, 394,
    36, 38, 80,  82,  168, 192, 382, 406, 38, 76,  82,  168, 172, 354, 394, 418,
    84, 86, 182, 186, 382, 394, 438, 464, 88, 182, 192, 394, 406, 418, 464, 492,
};

// [chroma][class][qno][scan position]
struct Dequantisers {
  int32_t dequant[2][4][16][64];
  template <typename Weight>
  Dequantisers(const Weight* luma, const Weight* chroma) {
    const uint8_t* scan = Scan(kDct88);
    for (int c = 0; c < 2; ++c) {
      const Weight* weight = c == 0 ? luma : chroma;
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
  const int32_t* Of(bool chroma, uint32_t blockClass, uint32_t qno) const {
    return dequant[chroma ? 1 : 0][blockClass & 3][qno & 15];
  }
};

}  // namespace

const int32_t* DequantiserHd1080(bool chroma, uint32_t blockClass, uint32_t qno) {
  static const Dequantisers tables(kLuma1080Weight, kChroma1080Weight);
  return tables.Of(chroma, blockClass, qno);
}

const int32_t* DequantiserHd720(bool chroma, uint32_t blockClass, uint32_t qno) {
  static const Dequantisers tables(kLuma720Weight, kChroma720Weight);
  return tables.Of(chroma, blockClass, qno);
}

}  // namespace dvvideo
