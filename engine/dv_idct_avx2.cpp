// AVX2 form of the inverse DCTs: two blocks at once, one in each 128-bit lane, with exactly the
// arithmetic of the SSE2 form (every AVX2 step used here works lane by lane). Compiled for AVX2
// function by function and chosen only on processors that have it.
#include "engine/dv_idct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define TAVDV_AVX2 __attribute__((target("avx2")))

namespace dvvideo {
namespace {

struct Pairs {
  __m256i lo[2];
  __m256i hi[2];
};

TAVDV_AVX2 inline Pairs Interleave(const __m256i& a, const __m256i& b, const __m256i& c,
                                   const __m256i& d) {
  return Pairs{{_mm256_unpacklo_epi16(a, b), _mm256_unpacklo_epi16(c, d)},
               {_mm256_unpackhi_epi16(a, b), _mm256_unpackhi_epi16(c, d)}};
}

TAVDV_AVX2 inline void Sum(const Pairs& p, const __m256i& first, const __m256i& second, __m256i* lo,
                           __m256i* hi) {
  *lo = _mm256_add_epi32(_mm256_madd_epi16(p.lo[0], first), _mm256_madd_epi16(p.lo[1], second));
  *hi = _mm256_add_epi32(_mm256_madd_epi16(p.hi[0], first), _mm256_madd_epi16(p.hi[1], second));
}

TAVDV_AVX2 inline void SumFirst(const Pairs& p, const __m256i& first, __m256i* lo, __m256i* hi) {
  *lo = _mm256_madd_epi16(p.lo[0], first);
  *hi = _mm256_madd_epi16(p.hi[0], first);
}

TAVDV_AVX2 inline __m256i RoundPack(__m256i lo, __m256i hi, const __m128i& count) {
  return _mm256_packs_epi32(_mm256_sra_epi32(lo, count), _mm256_sra_epi32(hi, count));
}

TAVDV_AVX2 inline __m256i Pair(int16_t a, int16_t b) {
  return _mm256_set1_epi32(static_cast<int>(
      static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
}

struct EvenOddMatrix {
  __m256i even[4][2];
  __m256i odd[4][2];
};

TAVDV_AVX2 EvenOddMatrix MakeEvenOdd(const int16_t (*m)[8]) {
  EvenOddMatrix r;
  for (int n = 0; n < 4; ++n) {
    r.even[n][0] = Pair(m[n][0], m[n][2]);
    r.even[n][1] = Pair(m[n][4], m[n][6]);
    r.odd[n][0] = Pair(m[n][1], m[n][3]);
    r.odd[n][1] = Pair(m[n][5], m[n][7]);
  }
  return r;
}

struct FieldMatrix {
  __m256i pairs[4][2];
};

TAVDV_AVX2 FieldMatrix MakeField(const int16_t (*m)[8]) {
  FieldMatrix r;
  for (int z = 0; z < 4; ++z) {
    r.pairs[z][0] = Pair(m[2 * z][0], m[2 * z][1]);
    r.pairs[z][1] = Pair(m[2 * z][2], m[2 * z][3]);
  }
  return r;
}

template <bool kLowOnly>
TAVDV_AVX2 inline void EvenOddPass(const __m256i in[8], const EvenOddMatrix& m, int shift,
                                   __m256i out[8]) {
  const Pairs even = Interleave(in[0], in[2], in[4], in[6]);
  const Pairs odd = Interleave(in[1], in[3], in[5], in[7]);
  const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < 4; ++n) {
    __m256i eLo, eHi, oLo, oHi;
    if (kLowOnly) {
      SumFirst(even, m.even[n][0], &eLo, &eHi);
      SumFirst(odd, m.odd[n][0], &oLo, &oHi);
    } else {
      Sum(even, m.even[n][0], m.even[n][1], &eLo, &eHi);
      Sum(odd, m.odd[n][0], m.odd[n][1], &oLo, &oHi);
    }
    eLo = _mm256_add_epi32(eLo, round);
    eHi = _mm256_add_epi32(eHi, round);
    out[n] = RoundPack(_mm256_add_epi32(eLo, oLo), _mm256_add_epi32(eHi, oHi), count);
    out[7 - n] = RoundPack(_mm256_sub_epi32(eLo, oLo), _mm256_sub_epi32(eHi, oHi), count);
  }
}

TAVDV_AVX2 inline void FieldPass(const __m256i in[8], const FieldMatrix& m, int shift,
                                 __m256i out[8]) {
  const Pairs sum = Interleave(in[0], in[1], in[2], in[3]);
  const Pairs difference = Interleave(in[4], in[5], in[6], in[7]);
  const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int z = 0; z < 4; ++z) {
    __m256i sLo, sHi, dLo, dHi;
    Sum(sum, m.pairs[z][0], m.pairs[z][1], &sLo, &sHi);
    Sum(difference, m.pairs[z][0], m.pairs[z][1], &dLo, &dHi);
    sLo = _mm256_add_epi32(sLo, round);
    sHi = _mm256_add_epi32(sHi, round);
    out[2 * z] = RoundPack(_mm256_add_epi32(sLo, dLo), _mm256_add_epi32(sHi, dHi), count);
    out[2 * z + 1] = RoundPack(_mm256_sub_epi32(sLo, dLo), _mm256_sub_epi32(sHi, dHi), count);
  }
}

// The second pass row by row: each output row from its own row of the first pass, with no
// transposes (and, in the eight vector registers of 32-bit x86, no rows spilled to the stack).
// Exactly the products, sums and rounding of EvenOddPass over the transposed rows.
struct RowMatrix {
  __m256i even[2];  // (m[n][0], m[n][2]) and (m[n][4], m[n][6]) for n = 0..3, in both lanes
  __m256i odd[2];   // (m[n][1], m[n][3]) and (m[n][5], m[n][7])
};

TAVDV_AVX2 __m256i PairsOfColumns(const int16_t (*m)[8], int k0, int k1) {
  int32_t n[4];
  for (int i = 0; i < 4; ++i) {
    n[i] = static_cast<int32_t>(static_cast<uint16_t>(m[i][k0]) |
                                (static_cast<uint32_t>(static_cast<uint16_t>(m[i][k1])) << 16));
  }
  return _mm256_setr_epi32(n[0], n[1], n[2], n[3], n[0], n[1], n[2], n[3]);
}

TAVDV_AVX2 RowMatrix MakeRow(const int16_t (*m)[8]) {
  return RowMatrix{{PairsOfColumns(m, 0, 2), PairsOfColumns(m, 4, 6)},
                   {PairsOfColumns(m, 1, 3), PairsOfColumns(m, 5, 7)}};
}

// Each row v of in (v0..v7 in each lane) to out[n] = (even[n] + odd[n]) >> shift and
// out[7 - n] = (even[n] - odd[n]) >> shift, n = 0..3.
template <bool kLowOnly>
TAVDV_AVX2 inline void RowPass(const __m256i in[8], const RowMatrix& m, int shift, __m256i out[8]) {
  // v0 v2 v4 v6 v1 v3 v5 v7: the pairs (v0, v2), (v4, v6), (v1, v3), (v5, v7) in 32-bit lanes.
  const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1,
                                         4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  const __m256i round = _mm256_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int y = 0; y < 8; ++y) {
    const __m256i w = _mm256_shuffle_epi8(in[y], order);
    __m256i even = _mm256_madd_epi16(_mm256_shuffle_epi32(w, 0x00), m.even[0]);
    __m256i odd = _mm256_madd_epi16(_mm256_shuffle_epi32(w, 0xaa), m.odd[0]);
    if (!kLowOnly) {
      even = _mm256_add_epi32(even, _mm256_madd_epi16(_mm256_shuffle_epi32(w, 0x55), m.even[1]));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(_mm256_shuffle_epi32(w, 0xff), m.odd[1]));
    }
    even = _mm256_add_epi32(even, round);
    const __m256i first = _mm256_sra_epi32(_mm256_add_epi32(even, odd), count);
    // out[7], out[6], out[5], out[4], put in order.
    const __m256i last =
        _mm256_shuffle_epi32(_mm256_sra_epi32(_mm256_sub_epi32(even, odd), count), 0x1b);
    out[y] = _mm256_packs_epi32(first, last);
  }
}

// Both blocks into out[y], row y of each (block a in the low lane, b in the high lane).
template <DctMode kMode>
TAVDV_AVX2 inline void Transform(const int16_t* a, const int16_t* b, __m256i out[8]) {
  static const EvenOddMatrix horizontal = MakeEvenOdd(idctdetail::HorizontalMatrix());
  __m256i rows[8];
  for (int v = 0; v < 8; ++v) {
    rows[v] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a + v * 8))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(b + v * 8)), 1);
  }
  const __m256i lower =
      _mm256_or_si256(_mm256_or_si256(rows[4], rows[5]), _mm256_or_si256(rows[6], rows[7]));
  const __m256i all = _mm256_or_si256(
      lower, _mm256_or_si256(_mm256_or_si256(rows[0], rows[1]), _mm256_or_si256(rows[2], rows[3])));
  const __m256i right = _mm256_set_epi64x(-1, 0, -1, 0);
  const bool lowerZero = _mm256_testz_si256(lower, lower) != 0;
  const bool rightZero = _mm256_testz_si256(all, right) != 0;
  __m256i mid[8];
  if (kMode == kDct88) {
    if (lowerZero) {
      EvenOddPass<true>(rows, horizontal, idctdetail::kPass1Shift, mid);
    } else {
      EvenOddPass<false>(rows, horizontal, idctdetail::kPass1Shift, mid);
    }
  } else {
    static const FieldMatrix vertical = MakeField(idctdetail::VerticalMatrix(kDct248));
    FieldPass(rows, vertical, idctdetail::kPass1Shift, mid);
  }
  static const RowMatrix rowHorizontal = MakeRow(idctdetail::HorizontalMatrix());
  if (rightZero) {
    RowPass<true>(mid, rowHorizontal, idctdetail::kPass2Shift, out);
  } else {
    RowPass<false>(mid, rowHorizontal, idctdetail::kPass2Shift, out);
  }
}

template <DctMode kMode>
TAVDV_AVX2 void InversePairAvx2(const int16_t* a, uint8_t* outA, ptrdiff_t strideA,
                                const int16_t* b, uint8_t* outB, ptrdiff_t strideB) {
  __m256i rows[8];
  Transform<kMode>(a, b, rows);
  const __m256i bias = _mm256_set1_epi16(128);
  for (int y = 0; y < 8; ++y) {
    const __m256i samples = _mm256_packus_epi16(_mm256_adds_epi16(rows[y], bias), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + y * strideA),
                     _mm256_castsi256_si128(samples));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + y * strideB),
                     _mm256_extracti128_si256(samples, 1));
  }
}

template <DctMode kMode>
TAVDV_AVX2 void InverseRawPairAvx2(const int16_t* a, const int16_t* b, int16_t* outA,
                                   int16_t* outB) {
  __m256i rows[8];
  Transform<kMode>(a, b, rows);
  for (int y = 0; y < 8; ++y) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outA + y * 8), _mm256_castsi256_si128(rows[y]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(outB + y * 8),
                     _mm256_extracti128_si256(rows[y], 1));
  }
}

bool HasAvx2() { return (CpuFeatures() & kCpuAvx2) != 0; }

}  // namespace

IdctPairFunction IdctPairAvx2(DctMode mode) {
  if (!HasAvx2()) return nullptr;
  return mode == kDct88 ? InversePairAvx2<kDct88> : InversePairAvx2<kDct248>;
}

IdctRawPairFunction IdctRawPairAvx2(DctMode mode) {
  if (!HasAvx2()) return nullptr;
  return mode == kDct88 ? InverseRawPairAvx2<kDct88> : InverseRawPairAvx2<kDct248>;
}

}  // namespace dvvideo

#else

namespace dvvideo {
IdctPairFunction IdctPairAvx2(DctMode) { return nullptr; }
IdctRawPairFunction IdctRawPairAvx2(DctMode) { return nullptr; }
}  // namespace dvvideo

#endif
