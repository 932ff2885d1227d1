// The inverse DCTs of DV blocks: 8-8 (frame blocks) and 2-4-8 (two fields, a four-point
// vertical transform of the field sum and of the field difference), from 64 coefficients to 8x8
// samples with 128 added and clamped to 0..255.
//
// Fixed point, identical in every form: 14-bit constants, the vertical pass rounded to 4
// fractional bits and saturated to 16 bits, the horizontal pass rounded to an integer and
// saturated. The SIMD forms compute exactly what the scalar form computes.
#ifndef TAVDV_ENGINE_DV_IDCT_H_
#define TAVDV_ENGINE_DV_IDCT_H_

#include <cstddef>
#include <cstdint>

#include "engine/dv_cpu.h"
#include "engine/dv_video_tables.h"

namespace dvvideo {

// coefficients: 64 values with kCoefficientFractionBits fractional bits, row * 8 + column
// (rows as in Scan()), 16-byte aligned.
// out: 8 rows of 8 samples, stride bytes apart.
using IdctFunction = void (*)(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride);

void Idct88Scalar(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride);
void Idct248Scalar(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride);

// The SSE2 forms; null where the build has no SSE2.
IdctFunction Idct88Sse2();
IdctFunction Idct248Sse2();

// The transforms themselves, before 128 is added and samples are clamped: 64 signed results,
// row * 8 + column (the accuracy tests measure these).
using IdctRawFunction = void (*)(const int16_t* coefficients, int16_t* out);
void IdctRawScalar(DctMode mode, const int16_t* coefficients, int16_t* out);
IdctRawFunction IdctRawSse2(DctMode mode);  // null without SSE2

// Two blocks of the same mode at once: the AVX2 form, null where the processor or the build has
// no AVX2; and its form before the clamp, for the tests.
using IdctPairFunction = void (*)(const int16_t* a, uint8_t* outA, ptrdiff_t strideA,
                                  const int16_t* b, uint8_t* outB, ptrdiff_t strideB);
using IdctRawPairFunction = void (*)(const int16_t* a, const int16_t* b, int16_t* outA,
                                     int16_t* outB);
IdctPairFunction IdctPairAvx2(DctMode mode);
IdctRawPairFunction IdctRawPairAvx2(DctMode mode);

// The transforms of one instruction-set level, by DctMode: one block, and two blocks of one mode
// at once (null where the level has no such form: transform them one by one).
struct TransformKernels {
  IdctFunction block[2];
  IdctPairFunction pair[2];
};
// Null where the build or the processor has no such level.
const TransformKernels* TransformKernelsOf(CpuLevel level);
// The table of the active level (ActiveCpuLevel()), and its entries.
const TransformKernels& Transforms();
inline IdctFunction Idct(DctMode mode) { return Transforms().block[mode]; }
inline IdctPairFunction IdctPair(DctMode mode) { return Transforms().pair[mode]; }

// A block whose only nonzero coefficient is the DC: every sample is the same, as either
// transform would give it.
void IdctDcOnly(int16_t dc, uint8_t* out, ptrdiff_t stride);

namespace idctdetail {
// Vertical matrices of both modes and the horizontal matrix, [output][frequency], 14 bits.
const int16_t (*VerticalMatrix(DctMode mode))[8];
const int16_t (*HorizontalMatrix())[8];
constexpr int kPass1Shift = 10 + kCoefficientFractionBits;  // 14-bit constants, 4 bits kept
constexpr int kPass2Shift = 18;                             // 14 + 4
}  // namespace idctdetail

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_IDCT_H_
