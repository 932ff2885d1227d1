// Scalar inverse DCTs, the matrices they share with the SIMD forms, and the choice of form.
#include "engine/dv_idct.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dvvideo {
namespace idctdetail {
namespace {

struct Matrices {
  int16_t horizontal[8][8];
  int16_t vertical88[8][8];
  int16_t vertical248[8][8];

  Matrices() {
    const double pi = 3.14159265358979323846;
    auto scale = [](int k) { return k == 0 ? 1.0 / std::sqrt(8.0) : 0.5; };
    for (int n = 0; n < 8; ++n) {
      for (int k = 0; k < 8; ++k) {
        const double c = scale(k) * std::cos((2 * n + 1) * k * pi / 16);
        horizontal[n][k] = static_cast<int16_t>(std::lround(c * 16384.0));
        vertical88[n][k] = horizontal[n][k];
      }
    }
    // Line 2z of the block is (sum + difference) / 2 of field line z, line 2z + 1 is
    // (sum - difference) / 2, each a four-point inverse transform.
    for (int z = 0; z < 4; ++z) {
      for (int v = 0; v < 4; ++v) {
        const double c = scale(v) * std::cos((2 * z + 1) * v * pi / 8);
        const int16_t b = static_cast<int16_t>(std::lround(c * 16384.0));
        vertical248[2 * z][v] = b;
        vertical248[2 * z][v + 4] = b;
        vertical248[2 * z + 1][v] = b;
        vertical248[2 * z + 1][v + 4] = static_cast<int16_t>(-b);
      }
    }
  }
};

const Matrices& TheMatrices() {
  static const Matrices matrices;
  return matrices;
}

}  // namespace

const int16_t (*VerticalMatrix(DctMode mode))[8] {
  return mode == kDct88 ? TheMatrices().vertical88 : TheMatrices().vertical248;
}
const int16_t (*HorizontalMatrix())[8] { return TheMatrices().horizontal; }

}  // namespace idctdetail

namespace {

inline int32_t Saturate16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

void InverseRaw(const int16_t* in, int16_t* out, const int16_t (*vertical)[8]) {
  const int16_t(*horizontal)[8] = idctdetail::HorizontalMatrix();
  int16_t mid[64];
  for (int h = 0; h < 8; ++h) {
    for (int y = 0; y < 8; ++y) {
      int32_t t = 0;
      for (int v = 0; v < 8; ++v) t += vertical[y][v] * in[v * 8 + h];
      mid[y * 8 + h] = static_cast<int16_t>(
          Saturate16((t + (1 << (idctdetail::kPass1Shift - 1))) >> idctdetail::kPass1Shift));
    }
  }
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int32_t t = 0;
      for (int h = 0; h < 8; ++h) t += horizontal[x][h] * mid[y * 8 + h];
      out[y * 8 + x] = static_cast<int16_t>(
          Saturate16((t + (1 << (idctdetail::kPass2Shift - 1))) >> idctdetail::kPass2Shift));
    }
  }
}

void InverseScalar(const int16_t* in, uint8_t* out, ptrdiff_t stride,
                   const int16_t (*vertical)[8]) {
  int16_t raw[64];
  InverseRaw(in, raw, vertical);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int32_t s = Saturate16(raw[y * 8 + x] + 128);
      out[y * stride + x] = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
  }
}

}  // namespace

void Idct88Scalar(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride) {
  InverseScalar(coefficients, out, stride, idctdetail::VerticalMatrix(kDct88));
}

void Idct248Scalar(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride) {
  InverseScalar(coefficients, out, stride, idctdetail::VerticalMatrix(kDct248));
}

void IdctRawScalar(DctMode mode, const int16_t* coefficients, int16_t* out) {
  InverseRaw(coefficients, out, idctdetail::VerticalMatrix(mode));
}

const TransformKernels* TransformKernelsOf(CpuLevel level) {
  struct Tables {
    TransformKernels scalar{{Idct88Scalar, Idct248Scalar}, {nullptr, nullptr}};
    TransformKernels sse2{{Idct88Sse2(), Idct248Sse2()}, {nullptr, nullptr}};
    TransformKernels avx2{{Idct88Sse2(), Idct248Sse2()},
                          {IdctPairAvx2(kDct88), IdctPairAvx2(kDct248)}};
  };
  static const Tables tables;
  switch (level) {
    case CpuLevel::kScalar:
      return &tables.scalar;
    case CpuLevel::kSse2:
      return tables.sse2.block[0] != nullptr ? &tables.sse2 : nullptr;
    case CpuLevel::kAvx2:
      return tables.avx2.block[0] != nullptr && tables.avx2.pair[0] != nullptr ? &tables.avx2
                                                                               : nullptr;
  }
  return nullptr;
}

const TransformKernels& Transforms() {
  // Every level up to the processor's exists, so the active one always has its table.
  static const TransformKernels* const byLevel[3] = {TransformKernelsOf(CpuLevel::kScalar),
                                                     TransformKernelsOf(CpuLevel::kSse2),
                                                     TransformKernelsOf(CpuLevel::kAvx2)};
  const TransformKernels* t = byLevel[static_cast<int>(ActiveCpuLevel())];
  return t != nullptr ? *t : *byLevel[0];
}

void IdctDcOnly(int16_t dc, uint8_t* out, ptrdiff_t stride) {
  // Both transforms give DC * c0 * c0 everywhere, c0 = 2^14 / sqrt(8) rounded as in the
  // matrices, with the rounding of each pass.
  constexpr int32_t kC0 = 5793;
  const int32_t mid =
      Saturate16((kC0 * dc + (1 << (idctdetail::kPass1Shift - 1))) >> idctdetail::kPass1Shift);
  int32_t s =
      Saturate16((kC0 * mid + (1 << (idctdetail::kPass2Shift - 1))) >> idctdetail::kPass2Shift);
  s = Saturate16(s + 128);
  const uint8_t value = static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
#if defined(__SSE2__)
  const __m128i row = _mm_set1_epi8(static_cast<char>(value));
  for (int y = 0; y < 8; ++y) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), row);
#else
  const uint64_t row = value * 0x0101010101010101ull;
  for (int y = 0; y < 8; ++y) std::memcpy(out + y * stride, &row, sizeof(row));
#endif
}

}  // namespace dvvideo
