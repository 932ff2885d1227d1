// The AVX2 forms of the kernels that carry most of a conversion's work (chroma widening, the
// RGB matrix, 4:2:0 rows from 4:1:1; 32 pixels a step); the others are the SSE2 forms. Chosen
// at run time.
#include "engine/dv_convert_kernels.h"
#include "engine/dv_convert_x86.h"
#include "engine/dv_cpu.h"

#if TAVDV_CONVERT_X86
#include <immintrin.h>

#define AVX2 TAVDV_TARGET("avx2")

namespace dvvideo {
namespace {

AVX2 inline __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
AVX2 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The last kCount samples of a line, then the last repeated, from the first (at) and from the
// second (next) on, in registers (as in the SSE2 forms).
struct Last {
  __m128i at, next;
};
template <int kCount>
AVX2 inline Last LastSamples(const uint8_t* p) {
  const __m128i line = _mm_srli_si128(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kCount - 16)), 16 - kCount);
  const __m128i last = _mm_set1_epi8(static_cast<char>(p[kCount - 1]));
  const __m128i mine = _mm_srli_si128(_mm_set1_epi8(-1), 16 - kCount);
  const __m128i at = _mm_or_si128(line, _mm_andnot_si128(mine, last));
  return {at, _mm_or_si128(_mm_srli_si128(at, 1), _mm_slli_si128(_mm_srli_si128(last, 15), 15))};
}
AVX2 inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The ChromaLine order of these forms: each block of 32 pixels is held as pixels 0-7, 16-23,
// 8-15, 24-31, the order in which the 128-bit lanes of AVX2's unpacking meet them, so that
// neither widening nor the matrix moves data across lanes. Lines are filled to 736 values.

// Eight chroma samples (the first 9 bytes of c: the 8 and the one after them) spread over their
// 32 luma positions (two vectors of 16): each pixel is its pair of samples (c[k], c[k + 1])
// weighted (4 - i, i) in one multiply-add of bytes.
AVX2 inline void Upsample411Block(__m128i c, ChromaLine* out) {
  const __m256i both = _mm256_broadcastsi128_si256(c);
  const __m256i weights = _mm256_setr_epi8(4, 0, 3, 1, 2, 2, 1, 3, 4, 0, 3, 1, 2, 2, 1, 3, 4, 0, 3,
                                           1, 2, 2, 1, 3, 4, 0, 3, 1, 2, 2, 1, 3);
  // Pixels 0-7 | 16-23: samples 0, 1 | 4, 5 with their right neighbours; then 2, 3 | 6, 7.
  const __m256i pairs[2] = {_mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 1, 2, 1, 2, 1, 2, 1, 2, 4, 5,
                                             4, 5, 4, 5, 4, 5, 5, 6, 5, 6, 5, 6, 5, 6),
                            _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 3, 4, 3, 4, 3, 4, 3, 4, 6, 7,
                                             6, 7, 6, 7, 6, 7, 7, 8, 7, 8, 7, 8, 7, 8)};
  const __m256i bias = _mm256_set1_epi16(512);
  for (int i = 0; i < 2; ++i) {
    const __m256i chroma4 = _mm256_maddubs_epi16(_mm256_shuffle_epi8(both, pairs[i]), weights);
    Store(out + 16 * i, _mm256_slli_epi16(_mm256_sub_epi16(chroma4, bias), 6));
  }
}

AVX2 void Upsample411(const uint8_t* c, ChromaLine* out) {
  constexpr uint32_t kSamples = kLineWidth / 4;
  uint32_t k = 0;
  for (; k + 16 <= kSamples; k += 8) Upsample411Block(Load16(c + k), out + 4 * k);
  // The last 12 samples: a block of 8, then one of 4 (16 pixels, in a block of 32).
  const Last last = LastSamples<kSamples % 8 + 8>(c + k);
  Upsample411Block(last.at, out + 4 * k);
  Upsample411Block(_mm_srli_si128(last.at, 8), out + 4 * k + 32);
}

// Sixteen chroma samples of two rows (a, b; a1, b1 the samples after them) averaged and
// widened to 32 (two vectors).
AVX2 inline void Upsample420Block(__m128i a, __m128i a1, __m128i b, __m128i b1, ChromaLine* out) {
  const __m256i bias = _mm256_set1_epi16(512);
  const __m256i s0 = _mm256_add_epi16(_mm256_cvtepu8_epi16(a), _mm256_cvtepu8_epi16(b));
  const __m256i s1 = _mm256_add_epi16(_mm256_cvtepu8_epi16(a1), _mm256_cvtepu8_epi16(b1));
  const __m256i even = _mm256_sub_epi16(_mm256_slli_epi16(s0, 1), bias);
  const __m256i odd = _mm256_sub_epi16(_mm256_add_epi16(s0, s1), bias);
  Store(out, _mm256_slli_epi16(_mm256_unpacklo_epi16(even, odd), 6));       // 0-7 | 16-23
  Store(out + 16, _mm256_slli_epi16(_mm256_unpackhi_epi16(even, odd), 6));  // 8-15 | 24-31
}

AVX2 void Upsample420(const uint8_t* a, const uint8_t* b, ChromaLine* out) {
  uint32_t m = 0;
  for (; m + 16 < kLineWidth / 2; m += 16) {
    Upsample420Block(Load16(a + m), Load16(a + m + 1), Load16(b + m), Load16(b + m + 1),
                     out + 2 * m);
  }
  const Last aLast = LastSamples<8>(a + m), bLast = LastSamples<8>(b + m);  // the last 8
  Upsample420Block(aLast.at, aLast.next, bLast.at, bLast.next, out + 2 * m);
}

struct Rgb16 {
  __m256i r, g, b;
};
template <const RgbMatrix& kM>
AVX2 inline Rgb16 Matrix(__m256i y8hi, __m256i u, __m256i v) {
  const __m256i base = _mm256_adds_epi16(_mm256_mulhi_epu16(y8hi, _mm256_set1_epi16(kLuma)),
                                         _mm256_set1_epi16(kLumaBias));
  Rgb16 out;
  out.r = _mm256_adds_epi16(
      base, _mm256_mulhi_epi16(v, _mm256_set1_epi16(static_cast<int16_t>(kM.redFromCr))));
  out.g = _mm256_adds_epi16(
      _mm256_adds_epi16(
          base, _mm256_mulhi_epi16(u, _mm256_set1_epi16(static_cast<int16_t>(kM.greenFromCb)))),
      _mm256_mulhi_epi16(v, _mm256_set1_epi16(static_cast<int16_t>(kM.greenFromCr))));
  out.b = _mm256_adds_epi16(
      _mm256_adds_epi16(base, _mm256_srai_epi16(u, 1)),
      _mm256_mulhi_epi16(u, _mm256_set1_epi16(static_cast<int16_t>(kM.blueFromCb))));
  return out;
}
AVX2 inline __m256i ToBytes(__m256i lo, __m256i hi) {
  return _mm256_packus_epi16(_mm256_srai_epi16(lo, 6), _mm256_srai_epi16(hi, 6));
}

// A block of 32 pixels as four vectors of four-byte pixels: 0-3 | 16-19, 4-7 | 20-23,
// 8-11 | 24-27, 12-15 | 28-31.
template <RgbLayout kLayout, const RgbMatrix& kM>
AVX2 inline void Pixels32(__m256i luma, const ChromaLine* cb, const ChromaLine* cr, __m256i px[4]) {
  constexpr bool kBlueFirst = kLayout == RgbLayout::kBgr || kLayout == RgbLayout::kBgra;
  const __m256i zero = _mm256_setzero_si256();
  const Rgb16 lo = Matrix<kM>(_mm256_unpacklo_epi8(zero, luma), Load(cb), Load(cr));
  const Rgb16 hi = Matrix<kM>(_mm256_unpackhi_epi8(zero, luma), Load(cb + 16), Load(cr + 16));
  const __m256i r = ToBytes(lo.r, hi.r), g = ToBytes(lo.g, hi.g), b = ToBytes(lo.b, hi.b);
  const __m256i first = kBlueFirst ? b : r, third = kBlueFirst ? r : b;
  const __m256i alpha = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i fgLo = _mm256_unpacklo_epi8(first, g), fgHi = _mm256_unpackhi_epi8(first, g);
  const __m256i taLo = _mm256_unpacklo_epi8(third, alpha);
  const __m256i taHi = _mm256_unpackhi_epi8(third, alpha);
  px[0] = _mm256_unpacklo_epi16(fgLo, taLo);
  px[1] = _mm256_unpackhi_epi16(fgLo, taLo);
  px[2] = _mm256_unpacklo_epi16(fgHi, taHi);
  px[3] = _mm256_unpackhi_epi16(fgHi, taHi);
}

// Writes pixels 0-15 of a block (the low lanes) and, when whole, 16-31 (the high lanes).
template <RgbLayout kLayout>
AVX2 inline void StoreBlock(const __m256i px[4], uint8_t* out, bool whole) {
  constexpr bool kAlpha = kLayout == RgbLayout::kBgra || kLayout == RgbLayout::kRgba;
  __m256i run[4];
  int runs = 4;
  if (kAlpha) {
    for (int i = 0; i < 4; ++i) run[i] = px[i];
  } else {  // 16 pixels of three bytes in the three vectors' lanes
    const __m256i drop4th =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    __m256i p[4];
    for (int i = 0; i < 4; ++i) p[i] = _mm256_shuffle_epi8(px[i], drop4th);
    run[0] = _mm256_or_si256(p[0], _mm256_bslli_epi128(p[1], 12));
    run[1] = _mm256_or_si256(_mm256_bsrli_epi128(p[1], 4), _mm256_bslli_epi128(p[2], 8));
    run[2] = _mm256_or_si256(_mm256_bsrli_epi128(p[2], 8), _mm256_bslli_epi128(p[3], 4));
    runs = 3;
  }
  for (int i = 0; i < runs; ++i) Store(out + 16 * i, _mm256_castsi256_si128(run[i]));
  if (!whole) return;
  for (int i = 0; i < runs; ++i) Store(out + 16 * (runs + i), _mm256_extracti128_si256(run[i], 1));
}

template <RgbLayout kLayout, const RgbMatrix& kM>
AVX2 void ToRgb(const uint8_t* y, const ChromaLine* cb, const ChromaLine* cr, uint8_t* out) {
  constexpr uint32_t kBytes = kLayout == RgbLayout::kBgra || kLayout == RgbLayout::kRgba ? 4 : 3;
  __m256i px[4];
  uint32_t x = 0;
  for (; x + 32 <= kLineWidth; x += 32) {
    Pixels32<kLayout, kM>(Load(y + x), cb + x, cr + x, px);
    StoreBlock<kLayout>(px, out + kBytes * x, true);
  }
  // The last 16 pixels, in a block of 32.
  const __m128i luma = Load16(y + x);
  Pixels32<kLayout, kM>(_mm256_inserti128_si256(_mm256_setzero_si256(), luma, 0), cb + x, cr + x,
                        px);
  StoreBlock<kLayout>(px, out + kBytes * x, false);
}

// A 4:2:2 line of any width that is a multiple of 32, 32 pixels a step: each step's 16 chroma
// samples widened as Upsample420 widens a row with itself, the last step's last sample its own
// neighbour.
template <RgbLayout kLayout>
AVX2 void ToRgb709Line422(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width,
                          uint8_t* out) {
  constexpr uint32_t kBytes = kLayout == RgbLayout::kBgra || kLayout == RgbLayout::kRgba ? 4 : 3;
  alignas(32) ChromaLine cbBlock[32];
  alignas(32) ChromaLine crBlock[32];
  __m256i px[4];
  for (uint32_t x = 0; x < width; x += 32) {
    const uint32_t c = x / 2;
    if (x + 32 < width) {
      const __m128i b = Load16(cb + c), b1 = Load16(cb + c + 1);
      const __m128i r = Load16(cr + c), r1 = Load16(cr + c + 1);
      Upsample420Block(b, b1, b, b1, cbBlock);
      Upsample420Block(r, r1, r, r1, crBlock);
    } else {
      const Last b = LastSamples<16>(cb + c), r = LastSamples<16>(cr + c);
      Upsample420Block(b.at, b.next, b.at, b.next, cbBlock);
      Upsample420Block(r.at, r.next, r.at, r.next, crBlock);
    }
    Pixels32<kLayout, kBt709>(Load(y + x), cbBlock, crBlock, px);
    StoreBlock<kLayout>(px, out + kBytes * x, true);
  }
}

// 16 samples of four lines (at) and the 16 after them (next), weighted w, to 32 bytes of a
// 4:2:0 chroma row (in order: the lanes' unpacking and packing cancel out).
AVX2 inline __m256i Decimate411Block(const __m128i at[4], const __m128i next[4],
                                     const __m256i w[4]) {
  __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256();
  for (int i = 0; i < 4; ++i) {
    s0 = _mm256_add_epi16(s0, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(at[i]), w[i]));
    s1 = _mm256_add_epi16(s1, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(next[i]), w[i]));
  }
  const __m256i round = _mm256_set1_epi16(16);
  const __m256i even = _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(s0, 1), round), 5);
  const __m256i odd = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s0, s1), round), 5);
  return _mm256_packus_epi16(_mm256_unpacklo_epi16(even, odd), _mm256_unpackhi_epi16(even, odd));
}

AVX2 void Decimate411(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out) {
  constexpr uint32_t kSamples = kLineWidth / 4;
  const __m256i w[4] = {_mm256_set1_epi16(weights[0]), _mm256_set1_epi16(weights[1]),
                        _mm256_set1_epi16(weights[2]), _mm256_set1_epi16(weights[3])};
  __m128i at[4], next[4];
  uint32_t k = 0;
  for (; k + 17 <= kSamples; k += 16) {
    for (int i = 0; i < 4; ++i) at[i] = Load16(lines[i] + k), next[i] = Load16(lines[i] + k + 1);
    Store(out + 2 * k, Decimate411Block(at, next, w));
  }
  for (int i = 0; i < 4; ++i) {  // the last 4 samples
    const Last last = LastSamples<kSamples - 176>(lines[i] + k);
    at[i] = last.at, next[i] = last.next;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k),
                   _mm256_castsi256_si128(Decimate411Block(at, next, w)));
}

}  // namespace

const ConvertKernels* Avx2Kernels() {
  static const ConvertKernels* const kernels = []() -> const ConvertKernels* {
    const ConvertKernels* sse2 = Sse2Kernels();
    if (sse2 == nullptr || (CpuFeatures() & kCpuAvx2) == 0) return nullptr;
    static ConvertKernels k = *sse2;
    k.upsample411 = Upsample411;
    k.upsample420 = Upsample420;
    k.toRgb[0] = ToRgb<RgbLayout::kBgr, kBt601>;
    k.toRgb[1] = ToRgb<RgbLayout::kRgb, kBt601>;
    k.toRgb[2] = ToRgb<RgbLayout::kBgra, kBt601>;
    k.toRgb[3] = ToRgb<RgbLayout::kRgba, kBt601>;
    k.toRgb709[0] = ToRgb<RgbLayout::kBgr, kBt709>;
    k.toRgb709[1] = ToRgb<RgbLayout::kRgb, kBt709>;
    k.toRgb709[2] = ToRgb<RgbLayout::kBgra, kBt709>;
    k.toRgb709[3] = ToRgb<RgbLayout::kRgba, kBt709>;
    k.decimate411 = Decimate411;
    k.toRgb709Line422[0] = ToRgb709Line422<RgbLayout::kBgr>;
    k.toRgb709Line422[1] = ToRgb709Line422<RgbLayout::kRgb>;
    k.toRgb709Line422[2] = ToRgb709Line422<RgbLayout::kBgra>;
    k.toRgb709Line422[3] = ToRgb709Line422<RgbLayout::kRgba>;
    return &k;
  }();
  return kernels;
}

}  // namespace dvvideo

#else  // no x86

namespace dvvideo {
const ConvertKernels* Avx2Kernels() { return nullptr; }
}  // namespace dvvideo

#endif
