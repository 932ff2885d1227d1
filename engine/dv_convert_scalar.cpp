// The scalar forms of the conversion kernels: the definition of every kernel's result.
#include <algorithm>

#include "engine/dv_convert_kernels.h"

namespace dvvideo {
namespace {

int16_t Saturate(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
// The high half of a signed 16 x 16 product (rounded down), as pmulhw gives it.
int MulHigh(int a, int k) { return (a * k) >> 16; }
uint8_t ToByte(int fixed6) { return static_cast<uint8_t>(std::clamp(fixed6 >> 6, 0, 255)); }

ChromaLine FromChroma4(int chroma4) { return static_cast<ChromaLine>((chroma4 - 512) * 64); }
// The sample after k on a line of n, the last one standing in for the one beyond it.
uint32_t Next(uint32_t k, uint32_t n) { return k + 1 < n ? k + 1 : k; }

void Upsample411(const uint8_t* c, ChromaLine* out) {
  for (uint32_t k = 0; k < kLineWidth / 4; ++k) {
    const int a = c[k], b = c[Next(k, kLineWidth / 4)];
    for (int i = 0; i < 4; ++i) out[4 * k + i] = FromChroma4((4 - i) * a + i * b);
  }
}

void Upsample420(const uint8_t* a, const uint8_t* b, ChromaLine* out) {
  for (uint32_t m = 0; m < kLineWidth / 2; ++m) {
    const uint32_t next = Next(m, kLineWidth / 2);
    const int s0 = a[m] + b[m], s1 = a[next] + b[next];
    out[2 * m] = FromChroma4(2 * s0);
    out[2 * m + 1] = FromChroma4(s0 + s1);
  }
}

template <RgbLayout kLayout, const RgbMatrix& kMatrix>
void ToRgb(const uint8_t* y, const ChromaLine* cb, const ChromaLine* cr, uint8_t* out) {
  constexpr int kBytes = kLayout == RgbLayout::kBgra || kLayout == RgbLayout::kRgba ? 4 : 3;
  constexpr bool kBlueFirst = kLayout == RgbLayout::kBgr || kLayout == RgbLayout::kBgra;
  for (uint32_t x = 0; x < kLineWidth; ++x) {
    const int base = Saturate(((y[x] << 8) * kLuma >> 16) + kLumaBias);
    const int u = cb[x], v = cr[x];
    const int r = Saturate(base + MulHigh(v, kMatrix.redFromCr));
    const int g = Saturate(Saturate(base + MulHigh(u, kMatrix.greenFromCb)) +
                           MulHigh(v, kMatrix.greenFromCr));
    const int b = Saturate(Saturate(base + (u >> 1)) + MulHigh(u, kMatrix.blueFromCb));
    uint8_t* p = out + x * kBytes;
    p[0] = ToByte(kBlueFirst ? b : r);
    p[1] = ToByte(g);
    p[2] = ToByte(kBlueFirst ? r : b);
    if (kBytes == 4) p[3] = 255;
  }
}

void Chroma422From411(const uint8_t* c, uint8_t* out) {
  for (uint32_t k = 0; k < kLineWidth / 4; ++k) {
    out[2 * k] = c[k];
    out[2 * k + 1] = static_cast<uint8_t>((c[k] + c[Next(k, kLineWidth / 4)] + 1) >> 1);
  }
}

void Average(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

template <bool kUyvy>
void Pack422(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out) {
  for (uint32_t m = 0; m < kLineWidth / 2; ++m) {
    uint8_t* p = out + 4 * m;
    p[kUyvy ? 1 : 0] = y[2 * m];
    p[kUyvy ? 0 : 1] = u[m];
    p[kUyvy ? 3 : 2] = y[2 * m + 1];
    p[kUyvy ? 2 : 3] = v[m];
  }
}

void Decimate411(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out) {
  auto sum = [&](uint32_t k) {
    return weights[0] * lines[0][k] + weights[1] * lines[1][k] + weights[2] * lines[2][k] +
           weights[3] * lines[3][k];
  };
  for (uint32_t k = 0; k < kLineWidth / 4; ++k) {
    const int s0 = sum(k), s1 = sum(Next(k, kLineWidth / 4));
    out[2 * k] = static_cast<uint8_t>((2 * s0 + 16) >> 5);
    out[2 * k + 1] = static_cast<uint8_t>((s0 + s1 + 16) >> 5);
  }
}

void Decimate422(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out) {
  for (uint32_t k = 0; k < kLineWidth / 2; ++k) {
    const int sum = weights[0] * lines[0][k] + weights[1] * lines[1][k] + weights[2] * lines[2][k] +
                    weights[3] * lines[3][k];
    out[k] = static_cast<uint8_t>((sum + 8) >> 4);
  }
}

}  // namespace

const ConvertKernels& ScalarKernels() {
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
  return kernels;
}

}  // namespace dvvideo
