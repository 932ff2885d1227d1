// The SSE2 forms of the conversion kernels (16 pixels a step), chosen at run time.
#include "engine/dv_convert_kernels.h"
#include "engine/dv_convert_x86.h"
#include "engine/dv_cpu.h"

#if TAVDV_CONVERT_X86
#include <emmintrin.h>

#define SSE2 TAVDV_TARGET("sse2")

namespace dvvideo {
namespace {

SSE2 inline __m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                           _mm_setzero_si128());
}
SSE2 inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
SSE2 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The last kCount samples of a line (p points at the first of them), then the last one
// repeated: in `at` from the first on, in `next` from the second on. Reads only the line (the
// 16 bytes that end with it), in registers, so the final step of a kernel reads whole vectors.
struct Last {
  __m128i at, next;
};
template <int kCount>
SSE2 inline Last LastSamples(const uint8_t* p) {
  const __m128i line = _mm_srli_si128(Load16(p + kCount - 16), 16 - kCount);
  const __m128i last = _mm_set1_epi8(static_cast<char>(p[kCount - 1]));
  const __m128i mine = _mm_srli_si128(_mm_set1_epi8(-1), 16 - kCount);
  const __m128i at = _mm_or_si128(line, _mm_andnot_si128(mine, last));
  return {at, _mm_or_si128(_mm_srli_si128(at, 1), _mm_slli_si128(_mm_srli_si128(last, 15), 15))};
}
SSE2 inline __m128i Low8(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }

// Four vectors of 8: each of 8 chroma samples (a; b the samples after them, both widened)
// spread over its 4 luma positions.
SSE2 inline void Upsample411Block(__m128i a, __m128i b, __m128i out[4]) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i a4 = _mm_sub_epi16(_mm_slli_epi16(a, 2), _mm_set1_epi16(512));
  const __m128i ramp = _mm_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3);
  const __m128i aLo = _mm_unpacklo_epi16(a4, a4), aHi = _mm_unpackhi_epi16(a4, a4);
  const __m128i dLo = _mm_unpacklo_epi16(d, d), dHi = _mm_unpackhi_epi16(d, d);
  const __m128i as[4] = {_mm_unpacklo_epi32(aLo, aLo), _mm_unpackhi_epi32(aLo, aLo),
                         _mm_unpacklo_epi32(aHi, aHi), _mm_unpackhi_epi32(aHi, aHi)};
  const __m128i ds[4] = {_mm_unpacklo_epi32(dLo, dLo), _mm_unpackhi_epi32(dLo, dLo),
                         _mm_unpacklo_epi32(dHi, dHi), _mm_unpackhi_epi32(dHi, dHi)};
  for (int i = 0; i < 4; ++i) {
    out[i] = _mm_slli_epi16(_mm_add_epi16(as[i], _mm_mullo_epi16(ds[i], ramp)), 6);
  }
}

SSE2 void Upsample411(const uint8_t* c, ChromaLine* out) {
  __m128i v[4];
  uint32_t k = 0;
  for (; 4 * k + 32 <= kLineWidth; k += 8) {
    Upsample411Block(Load8(c + k), Load8(c + k + 1), v);
    for (int i = 0; i < 4; ++i) Store(out + 4 * k + 8 * i, v[i]);
  }
  const Last last = LastSamples<4>(c + k);  // the last 4 samples: 16 pixels
  Upsample411Block(Low8(last.at), Low8(last.next), v);
  Store(out + 4 * k, v[0]);
  Store(out + 4 * k + 8, v[1]);
}

// 8 samples of each row (a, b) and the 8 after them (a1, b1), widened.
SSE2 inline void Upsample420Block(__m128i a, __m128i a1, __m128i b, __m128i b1, ChromaLine* out) {
  const __m128i bias = _mm_set1_epi16(512);
  const __m128i s0 = _mm_add_epi16(a, b);
  const __m128i s1 = _mm_add_epi16(a1, b1);
  const __m128i even = _mm_sub_epi16(_mm_slli_epi16(s0, 1), bias);
  const __m128i odd = _mm_sub_epi16(_mm_add_epi16(s0, s1), bias);
  Store(out, _mm_slli_epi16(_mm_unpacklo_epi16(even, odd), 6));
  Store(out + 8, _mm_slli_epi16(_mm_unpackhi_epi16(even, odd), 6));
}

SSE2 void Upsample420(const uint8_t* a, const uint8_t* b, ChromaLine* out) {
  constexpr uint32_t kLast = kLineWidth / 2 - 8;
  for (uint32_t m = 0; m < kLast; m += 8) {
    Upsample420Block(Load8(a + m), Load8(a + m + 1), Load8(b + m), Load8(b + m + 1), out + 2 * m);
  }
  const Last aLast = LastSamples<8>(a + kLast), bLast = LastSamples<8>(b + kLast);
  Upsample420Block(Low8(aLast.at), Low8(aLast.next), Low8(bLast.at), Low8(bLast.next),
                   out + 2 * kLast);
}

// 8 pixels of one colour channel in fixed point, rounded down to bytes by the caller.
struct Rgb16 {
  __m128i r, g, b;
};
template <const RgbMatrix& kM>
SSE2 inline Rgb16 Matrix(__m128i y8hi, __m128i u, __m128i v) {
  const __m128i base =
      _mm_adds_epi16(_mm_mulhi_epu16(y8hi, _mm_set1_epi16(kLuma)), _mm_set1_epi16(kLumaBias));
  Rgb16 out;
  out.r =
      _mm_adds_epi16(base, _mm_mulhi_epi16(v, _mm_set1_epi16(static_cast<int16_t>(kM.redFromCr))));
  out.g = _mm_adds_epi16(
      _mm_adds_epi16(base,
                     _mm_mulhi_epi16(u, _mm_set1_epi16(static_cast<int16_t>(kM.greenFromCb)))),
      _mm_mulhi_epi16(v, _mm_set1_epi16(static_cast<int16_t>(kM.greenFromCr))));
  out.b = _mm_adds_epi16(_mm_adds_epi16(base, _mm_srai_epi16(u, 1)),
                         _mm_mulhi_epi16(u, _mm_set1_epi16(static_cast<int16_t>(kM.blueFromCb))));
  return out;
}
SSE2 inline __m128i ToBytes(__m128i lo, __m128i hi) {
  return _mm_packus_epi16(_mm_srai_epi16(lo, 6), _mm_srai_epi16(hi, 6));
}

// Four pixels B G R A (16 bytes) to B G R (the low 12 bytes; the rest zero).
SSE2 inline __m128i Drop4th(__m128i v) {
  const __m128i low3 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i next3 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000u), 0x0000FFFF,
                                      static_cast<int>(0xFF000000u));
  const __m128i pairs =
      _mm_or_si128(_mm_and_si128(v, low3), _mm_and_si128(_mm_srli_epi64(v, 8), next3));
  const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
  return _mm_or_si128(_mm_and_si128(pairs, first6),
                      _mm_srli_si128(_mm_andnot_si128(first6, pairs), 2));
}

template <RgbLayout kLayout, const RgbMatrix& kM>
SSE2 void ToRgb(const uint8_t* y, const ChromaLine* cb, const ChromaLine* cr, uint8_t* out) {
  constexpr bool kAlpha = kLayout == RgbLayout::kBgra || kLayout == RgbLayout::kRgba;
  constexpr bool kBlueFirst = kLayout == RgbLayout::kBgr || kLayout == RgbLayout::kBgra;
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  for (uint32_t x = 0; x < kLineWidth; x += 16) {
    const __m128i luma = Load16(y + x);
    const __m128i* u = reinterpret_cast<const __m128i*>(cb + x);
    const __m128i* v = reinterpret_cast<const __m128i*>(cr + x);
    const Rgb16 lo =
        Matrix<kM>(_mm_unpacklo_epi8(zero, luma), _mm_loadu_si128(u), _mm_loadu_si128(v));
    const Rgb16 hi =
        Matrix<kM>(_mm_unpackhi_epi8(zero, luma), _mm_loadu_si128(u + 1), _mm_loadu_si128(v + 1));
    const __m128i r = ToBytes(lo.r, hi.r), g = ToBytes(lo.g, hi.g), b = ToBytes(lo.b, hi.b);
    const __m128i first = kBlueFirst ? b : r, third = kBlueFirst ? r : b;
    const __m128i fgLo = _mm_unpacklo_epi8(first, g), fgHi = _mm_unpackhi_epi8(first, g);
    const __m128i taLo = _mm_unpacklo_epi8(third, alpha), taHi = _mm_unpackhi_epi8(third, alpha);
    const __m128i px[4] = {_mm_unpacklo_epi16(fgLo, taLo), _mm_unpackhi_epi16(fgLo, taLo),
                           _mm_unpacklo_epi16(fgHi, taHi), _mm_unpackhi_epi16(fgHi, taHi)};
    if (kAlpha) {
      for (int i = 0; i < 4; ++i) Store(out + 4 * x + 16 * i, px[i]);
    } else {
      const __m128i p0 = Drop4th(px[0]), p1 = Drop4th(px[1]);
      const __m128i p2 = Drop4th(px[2]), p3 = Drop4th(px[3]);
      uint8_t* o = out + 3 * x;
      Store(o, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
      Store(o + 16, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
      Store(o + 32, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
  }
}

SSE2 void Chroma422From411(const uint8_t* c, uint8_t* out) {
  uint32_t k = 0;
  for (; 2 * k + 32 <= kLineWidth / 2; k += 16) {
    const __m128i a = Load16(c + k), b = Load16(c + k + 1);
    const __m128i mid = _mm_avg_epu8(a, b);
    Store(out + 2 * k, _mm_unpacklo_epi8(a, mid));
    Store(out + 2 * k + 16, _mm_unpackhi_epi8(a, mid));
  }
  const Last last = LastSamples<4>(c + k);  // the last 4 samples
  const __m128i a = last.at, b = last.next;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k),
                   _mm_unpacklo_epi8(a, _mm_avg_epu8(a, b)));
}

SSE2 void Average(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t n) {
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) Store(out + i, _mm_avg_epu8(Load16(a + i), Load16(b + i)));
  for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

template <bool kUyvy>
SSE2 void Pack422(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
  for (uint32_t x = 0; x < kLineWidth; x += 16) {
    const __m128i luma = Load16(y + x);
    const __m128i uv =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)));
    Store(out + 2 * x, kUyvy ? _mm_unpacklo_epi8(uv, luma) : _mm_unpacklo_epi8(luma, uv));
    Store(out + 2 * x + 16, kUyvy ? _mm_unpackhi_epi8(uv, luma) : _mm_unpackhi_epi8(luma, uv));
  }
}

// 8 samples of four lines (at) and the 8 after them (next), widened, weighted w.
SSE2 inline __m128i Decimate411Block(const __m128i at[4], const __m128i next[4],
                                     const __m128i w[4]) {
  __m128i s0 = _mm_setzero_si128(), s1 = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    s0 = _mm_add_epi16(s0, _mm_mullo_epi16(at[i], w[i]));
    s1 = _mm_add_epi16(s1, _mm_mullo_epi16(next[i], w[i]));
  }
  const __m128i round = _mm_set1_epi16(16);
  const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(s0, 1), round), 5);
  const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s0, s1), round), 5);
  return _mm_packus_epi16(_mm_unpacklo_epi16(even, odd), _mm_unpackhi_epi16(even, odd));
}

SSE2 void Decimate411(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out) {
  const __m128i w[4] = {_mm_set1_epi16(weights[0]), _mm_set1_epi16(weights[1]),
                        _mm_set1_epi16(weights[2]), _mm_set1_epi16(weights[3])};
  uint32_t k = 0;
  __m128i at[4], next[4];
  for (; 2 * k + 16 <= kLineWidth / 2; k += 8) {
    for (int i = 0; i < 4; ++i) at[i] = Load8(lines[i] + k), next[i] = Load8(lines[i] + k + 1);
    Store(out + 2 * k, Decimate411Block(at, next, w));
  }
  for (int i = 0; i < 4; ++i) {  // the last 4 samples
    const Last last = LastSamples<4>(lines[i] + k);
    at[i] = Low8(last.at), next[i] = Low8(last.next);
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * k), Decimate411Block(at, next, w));
}

// 360 samples of four lines weighted w / 16, 8 at a time (360 is a multiple of 8).
SSE2 void Decimate422(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out) {
  const __m128i w[4] = {_mm_set1_epi16(weights[0]), _mm_set1_epi16(weights[1]),
                        _mm_set1_epi16(weights[2]), _mm_set1_epi16(weights[3])};
  const __m128i round = _mm_set1_epi16(8);
  for (uint32_t k = 0; k < kLineWidth / 2; k += 8) {
    __m128i sum = round;
    for (int i = 0; i < 4; ++i)
      sum = _mm_add_epi16(sum, _mm_mullo_epi16(Load8(lines[i] + k), w[i]));
    const __m128i v = _mm_srli_epi16(sum, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(v, v));
  }
}

}  // namespace

const ConvertKernels* Sse2Kernels() {
  static const ConvertKernels kernels = {
      Upsample411,
      Upsample420,
      {ToRgb<RgbLayout::kBgr, kBt601>, ToRgb<RgbLayout::kRgb, kBt601>,
       ToRgb<RgbLayout::kBgra, kBt601>, ToRgb<RgbLayout::kRgba, kBt601>},
      {ToRgb<RgbLayout::kBgr, kBt709>, ToRgb<RgbLayout::kRgb, kBt709>,
       ToRgb<RgbLayout::kBgra, kBt709>, ToRgb<RgbLayout::kRgba, kBt709>},
      Chroma422From411,
      Average,
      {Pack422<false>, Pack422<true>},
      Decimate411,
      Decimate422,
      {nullptr, nullptr, nullptr, nullptr},
  };
  return (CpuFeatures() & kCpuSse2) != 0 ? &kernels : nullptr;
}

}  // namespace dvvideo

#else  // no x86

namespace dvvideo {
const ConvertKernels* Sse2Kernels() { return nullptr; }
}  // namespace dvvideo

#endif
