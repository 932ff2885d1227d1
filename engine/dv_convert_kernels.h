// The line kernels of the pixel conversions, in one table per instruction set. Every form of a
// kernel gives the same bytes as the scalar form (the fixed-point steps are the same).
#ifndef TAVDV_ENGINE_DV_CONVERT_KERNELS_H_
#define TAVDV_ENGINE_DV_CONVERT_KERNELS_H_

#include <cstdint>

namespace dvvideo {

constexpr uint32_t kLineWidth = 720;

// Chroma at luma resolution, as the matrix kernels read it: (4 x chroma - 512) x 64, that is
// (chroma - 128) x 256 with two bits of interpolation below the chroma's own. A form may order
// the values of a line its own way (only its own toRgb reads them) and may fill a line up to
// kChromaLineCapacity values.
using ChromaLine = int16_t;
constexpr uint32_t kChromaLineCapacity = kLineWidth + 32;

// BT.601 (25 and 50 Mb/s pictures) or BT.709 (100 Mb/s pictures), limited range, in 16-bit
// fixed point with 6 fractional bits. Luma term: (Y x 256) x kLuma / 65536; chroma terms: c x k /
// 65536 (rounded down) for c a ChromaLine value, so k is the coefficient x 64 x 256. Blue's
// coefficient (2.017232, 2.112402) x 64 does not fit: it is c / 2 (that is 2 x 64) plus c x
// blueFromCb / 65536. Sums saturate at 16 bits, which only ever cuts values that are clamped to
// 255 anyway.
constexpr int kLuma = 19077;          // 1.164383 x 64 x 256
constexpr int kLumaBias = 32 - 1192;  // rounding, minus 16 x 1.164383 x 64
struct RgbMatrix {
  int redFromCr, greenFromCb, greenFromCr, blueFromCb;
};
// 1.596027, -0.391762, -0.812968, 2.017232 - 2.
constexpr RgbMatrix kBt601{26149, -6419, -13320, 282};
// 1.792741, -0.213249, -0.532909, 2.112402 - 2.
constexpr RgbMatrix kBt709{29372, -3494, -8731, 1842};

enum class RgbLayout : uint8_t { kBgr, kRgb, kBgra, kRgba };

// Kernels read their lines exactly (never a byte past them) and take a line's last chroma
// sample as its own right-hand neighbour.
struct ConvertKernels {
  // 180 chroma samples to a line of 720 ChromaLine values:
  // sample 4k + i = ((4 - i) c[k] + i c[k + 1]) / 4.
  void (*upsample411)(const uint8_t* chroma, ChromaLine* out);
  // Two 360-sample rows averaged, then to 720: sample 2m = s[m], 2m + 1 = (s[m] +
  // s[m + 1]) / 2, with s the average of a and b.
  void (*upsample420)(const uint8_t* a, const uint8_t* b, ChromaLine* out);
  // 720 pixels of luma and chroma to RGB bytes, with the BT.601 matrix and the BT.709 one.
  void (*toRgb[4])(const uint8_t* y, const ChromaLine* cb, const ChromaLine* cr, uint8_t* out);
  void (*toRgb709[4])(const uint8_t* y, const ChromaLine* cb, const ChromaLine* cr, uint8_t* out);
  // 180 chroma samples to 360: 2k = c[k], 2k + 1 = (c[k] + c[k + 1] + 1) / 2.
  void (*chroma422From411)(const uint8_t* chroma, uint8_t* out);
  // n samples of (a + b + 1) / 2.
  void (*average)(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t n);
  // 720 luma and 360 + 360 chroma to packed 4:2:2, Y U Y V (uyvy false) or U Y V Y.
  void (*pack422[2])(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out);
  // One 360-sample 4:2:0 chroma row from four 180-sample lines of one field, weighted
  // w[0..3] / 16 (weights of 16 in all), then widened as chroma422From411 does; rounded once.
  void (*decimate411)(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out);
  // One 360-sample 4:2:0 chroma row from four 360-sample lines of one field, weighted
  // w[0..3] / 16 and rounded.
  void (*decimate422)(const uint8_t* const lines[4], const uint8_t weights[4], uint8_t* out);
  // A 4:2:2 line of `width` pixels (a multiple of 32) to RGB bytes with the BT.709 matrix, its
  // chroma widened as upsample420 widens a row with itself: the bytes of toRgb709 over pieces of
  // kLineWidth, with no pixel converted twice. Null where the level has no such form.
  void (*toRgb709Line422[4])(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t width,
                             uint8_t* out);
};

const ConvertKernels& ScalarKernels();
// Null when the build or the machine has no such instructions.
const ConvertKernels* Sse2Kernels();
const ConvertKernels* Avx2Kernels();

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_CONVERT_KERNELS_H_
