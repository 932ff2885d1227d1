// SSE2 forms of the inverse DCTs: both passes as matrix products with pmaddwd on pairs of
// frequencies, eight columns at a time, split by the symmetries of the matrices; the sums are
// those of the scalar form, so the results are exactly equal.
#include "engine/dv_cpu.h"
#include "engine/dv_idct.h"

// Every x86 build has SSE2 (the 32-bit ones assume it too); other processors have no such form.
#if defined(__SSE2__)
#include <emmintrin.h>

namespace dvvideo {
namespace {

inline void Transpose8x8(__m128i r[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
  const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
  const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
  const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Two pmaddwd sums of in[ka], in[kb] and in[kc], in[kd] (interleaved lo/hi halves given).
struct Pairs {
  __m128i lo[2];
  __m128i hi[2];
};

inline Pairs Interleave(const __m128i& a, const __m128i& b, const __m128i& c, const __m128i& d) {
  return Pairs{{_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(c, d)},
               {_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(c, d)}};
}

inline void Sum(const Pairs& p, const __m128i& first, const __m128i& second, __m128i* lo,
                __m128i* hi) {
  *lo = _mm_add_epi32(_mm_madd_epi16(p.lo[0], first), _mm_madd_epi16(p.lo[1], second));
  *hi = _mm_add_epi32(_mm_madd_epi16(p.hi[0], first), _mm_madd_epi16(p.hi[1], second));
}

inline void SumFirst(const Pairs& p, const __m128i& first, __m128i* lo, __m128i* hi) {
  *lo = _mm_madd_epi16(p.lo[0], first);
  *hi = _mm_madd_epi16(p.hi[0], first);
}

inline __m128i RoundPack(__m128i lo, __m128i hi, const __m128i& count) {
  return _mm_packs_epi32(_mm_sra_epi32(lo, count), _mm_sra_epi32(hi, count));
}

// Pairs of constants for an even/odd pass: even[n] = (m[n][0], m[n][2]) and (m[n][4], m[n][6]),
// odd[n] = (m[n][1], m[n][3]) and (m[n][5], m[n][7]), n = 0..3.
struct EvenOddMatrix {
  __m128i even[4][2];
  __m128i odd[4][2];
  explicit EvenOddMatrix(const int16_t (*m)[8]) {
    auto pair = [](int16_t a, int16_t b) {
      return _mm_set1_epi32(static_cast<int>(
          static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
    };
    for (int n = 0; n < 4; ++n) {
      even[n][0] = pair(m[n][0], m[n][2]);
      even[n][1] = pair(m[n][4], m[n][6]);
      odd[n][0] = pair(m[n][1], m[n][3]);
      odd[n][1] = pair(m[n][5], m[n][7]);
    }
  }
};

// The 8-point pass of an 8-8 matrix, whose even columns are symmetric and odd columns
// antisymmetric: out[n] = E + O and out[7 - n] = E - O, the same sums as the full product.
// With kLowOnly, in[4..7] are zero and their products are left out (the sums are the same).
template <bool kLowOnly>
inline void EvenOddPass(const __m128i in[8], const EvenOddMatrix& m, int shift, __m128i out[8]) {
  const Pairs even = Interleave(in[0], in[2], in[4], in[6]);
  const Pairs odd = Interleave(in[1], in[3], in[5], in[7]);
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < 4; ++n) {
    __m128i eLo, eHi, oLo, oHi;
    if (kLowOnly) {
      SumFirst(even, m.even[n][0], &eLo, &eHi);
      SumFirst(odd, m.odd[n][0], &oLo, &oHi);
    } else {
      Sum(even, m.even[n][0], m.even[n][1], &eLo, &eHi);
      Sum(odd, m.odd[n][0], m.odd[n][1], &oLo, &oHi);
    }
    eLo = _mm_add_epi32(eLo, round);
    eHi = _mm_add_epi32(eHi, round);
    out[n] = RoundPack(_mm_add_epi32(eLo, oLo), _mm_add_epi32(eHi, oHi), count);
    out[7 - n] = RoundPack(_mm_sub_epi32(eLo, oLo), _mm_sub_epi32(eHi, oHi), count);
  }
}

// The vertical pass of a 2-4-8 block: line 2z is S + D and line 2z + 1 is S - D, with S the
// four-point transform of the sum rows (0..3) and D that of the difference rows (4..7).
struct FieldMatrix {
  __m128i pairs[4][2];
  explicit FieldMatrix(const int16_t (*m)[8]) {
    auto pair = [](int16_t a, int16_t b) {
      return _mm_set1_epi32(static_cast<int>(
          static_cast<uint16_t>(a) | (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
    };
    for (int z = 0; z < 4; ++z) {
      pairs[z][0] = pair(m[2 * z][0], m[2 * z][1]);
      pairs[z][1] = pair(m[2 * z][2], m[2 * z][3]);
    }
  }
};

inline void FieldPass(const __m128i in[8], const FieldMatrix& m, int shift, __m128i out[8]) {
  const Pairs sum = Interleave(in[0], in[1], in[2], in[3]);
  const Pairs difference = Interleave(in[4], in[5], in[6], in[7]);
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int z = 0; z < 4; ++z) {
    __m128i sLo, sHi, dLo, dHi;
    Sum(sum, m.pairs[z][0], m.pairs[z][1], &sLo, &sHi);
    Sum(difference, m.pairs[z][0], m.pairs[z][1], &dLo, &dHi);
    sLo = _mm_add_epi32(sLo, round);
    sHi = _mm_add_epi32(sHi, round);
    out[2 * z] = RoundPack(_mm_add_epi32(sLo, dLo), _mm_add_epi32(sHi, dHi), count);
    out[2 * z + 1] = RoundPack(_mm_sub_epi32(sLo, dLo), _mm_sub_epi32(sHi, dHi), count);
  }
}

#if defined(__i386__)
// With eight vector registers the second pass goes row by row instead: each output row from its
// own row of the first pass, with none of the transposes and no rows spilled to the stack.
// Exactly the products, sums and rounding of EvenOddPass over the transposed rows.
struct RowMatrix {
  __m128i even[2];  // (m[n][0], m[n][2]) and (m[n][4], m[n][6]) for n = 0..3
  __m128i odd[2];   // (m[n][1], m[n][3]) and (m[n][5], m[n][7])
  explicit RowMatrix(const int16_t (*m)[8]) {
    auto pairs = [m](int k0, int k1) {
      int32_t n[4];
      for (int i = 0; i < 4; ++i) {
        n[i] = static_cast<int32_t>(static_cast<uint16_t>(m[i][k0]) |
                                    (static_cast<uint32_t>(static_cast<uint16_t>(m[i][k1])) << 16));
      }
      return _mm_setr_epi32(n[0], n[1], n[2], n[3]);
    };
    even[0] = pairs(0, 2);
    even[1] = pairs(4, 6);
    odd[0] = pairs(1, 3);
    odd[1] = pairs(5, 7);
  }
};

// Each row v of in to out[n] = (even[n] + odd[n]) >> shift and out[7 - n] = (even[n] - odd[n])
// >> shift, n = 0..3.
template <bool kLowOnly>
inline void RowPass(const __m128i in[8], const RowMatrix& m, int shift, __m128i out[8]) {
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int y = 0; y < 8; ++y) {
    // v0 v2 v1 v3 v4 v6 v5 v7: the pairs (v0, v2), (v1, v3), (v4, v6), (v5, v7) in 32-bit lanes.
    const __m128i w = _mm_shufflehi_epi16(_mm_shufflelo_epi16(in[y], 0xd8), 0xd8);
    __m128i even = _mm_madd_epi16(_mm_shuffle_epi32(w, 0x00), m.even[0]);
    __m128i odd = _mm_madd_epi16(_mm_shuffle_epi32(w, 0x55), m.odd[0]);
    if (!kLowOnly) {
      even = _mm_add_epi32(even, _mm_madd_epi16(_mm_shuffle_epi32(w, 0xaa), m.even[1]));
      odd = _mm_add_epi32(odd, _mm_madd_epi16(_mm_shuffle_epi32(w, 0xff), m.odd[1]));
    }
    even = _mm_add_epi32(even, round);
    const __m128i first = _mm_sra_epi32(_mm_add_epi32(even, odd), count);
    // out[7], out[6], out[5], out[4], put in order.
    const __m128i last = _mm_shuffle_epi32(_mm_sra_epi32(_mm_sub_epi32(even, odd), count), 0x1b);
    out[y] = _mm_packs_epi32(first, last);
  }
}
#endif

// The transform of one block into rows[y] (lanes x), 16-bit results.
template <DctMode kMode>
inline void Transform(const int16_t* coefficients, __m128i cols[8]) {
  static const EvenOddMatrix horizontal(idctdetail::HorizontalMatrix());
  __m128i rows[8];
  for (int v = 0; v < 8; ++v) {
    rows[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients + v * 8));
  }
  // Most blocks have no coefficients in their lower rows or right columns: those products are
  // left out.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lower =
      _mm_or_si128(_mm_or_si128(rows[4], rows[5]), _mm_or_si128(rows[6], rows[7]));
  const __m128i all = _mm_or_si128(
      lower, _mm_or_si128(_mm_or_si128(rows[0], rows[1]), _mm_or_si128(rows[2], rows[3])));
  const bool lowerZero = _mm_movemask_epi8(_mm_cmpeq_epi8(lower, zero)) == 0xffff;
  const bool rightZero = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_si128(all, 8), zero)) == 0xffff;
  __m128i mid[8];  // mid[y], lanes h
  if (kMode == kDct88) {
    if (lowerZero) {
      EvenOddPass<true>(rows, horizontal, idctdetail::kPass1Shift, mid);
    } else {
      EvenOddPass<false>(rows, horizontal, idctdetail::kPass1Shift, mid);
    }
  } else {
    static const FieldMatrix vertical(idctdetail::VerticalMatrix(kDct248));
    FieldPass(rows, vertical, idctdetail::kPass1Shift, mid);
  }
#if defined(__i386__)
  static const RowMatrix rowHorizontal(idctdetail::HorizontalMatrix());
  if (rightZero) {
    RowPass<true>(mid, rowHorizontal, idctdetail::kPass2Shift, cols);
  } else {
    RowPass<false>(mid, rowHorizontal, idctdetail::kPass2Shift, cols);
  }
  return;
#endif
  Transpose8x8(mid);  // mid[h], lanes y; mid[4..7] are zero when the right columns are
  if (rightZero) {
    EvenOddPass<true>(mid, horizontal, idctdetail::kPass2Shift, cols);  // cols[x], lanes y
  } else {
    EvenOddPass<false>(mid, horizontal, idctdetail::kPass2Shift, cols);
  }
  Transpose8x8(cols);  // cols[y], lanes x
}

template <DctMode kMode>
void InverseSse2(const int16_t* coefficients, uint8_t* out, ptrdiff_t stride) {
  __m128i cols[8];
  Transform<kMode>(coefficients, cols);
  const __m128i bias = _mm_set1_epi16(128);
  for (int y = 0; y < 8; ++y) {
    const __m128i samples = _mm_packus_epi16(_mm_adds_epi16(cols[y], bias), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + y * stride), samples);
  }
}

template <DctMode kMode>
void InverseRawSse2(const int16_t* coefficients, int16_t* out) {
  __m128i cols[8];
  Transform<kMode>(coefficients, cols);
  for (int y = 0; y < 8; ++y) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), cols[y]);
}

}  // namespace

namespace {
bool HasSse2() { return (CpuFeatures() & kCpuSse2) != 0; }
}  // namespace

IdctFunction Idct88Sse2() { return HasSse2() ? InverseSse2<kDct88> : nullptr; }
IdctFunction Idct248Sse2() { return HasSse2() ? InverseSse2<kDct248> : nullptr; }
IdctRawFunction IdctRawSse2(DctMode mode) {
  if (!HasSse2()) return nullptr;
  return mode == kDct88 ? InverseRawSse2<kDct88> : InverseRawSse2<kDct248>;
}

}  // namespace dvvideo

#else

namespace dvvideo {
IdctFunction Idct88Sse2() { return nullptr; }
IdctFunction Idct248Sse2() { return nullptr; }
IdctRawFunction IdctRawSse2(DctMode) { return nullptr; }
}  // namespace dvvideo

#endif
