// Pictures from the decoder as 8-bit RGB.
#include "picture.h"

#include <algorithm>

#include "args.h"
#include <tavdv/tav_raw_dv_helpers.h>

namespace tavdv {

namespace {

struct FormatName {
  uint32_t format;
  const char* name;
};

const FormatName kFormats[] = {
    {TAV_PIXEL_BGR24, "bgr24"}, {TAV_PIXEL_RGB24, "rgb24"}, {TAV_PIXEL_BGRA32, "bgra"},
    {TAV_PIXEL_RGBA32, "rgba"}, {TAV_PIXEL_YUY2, "yuy2"},   {TAV_PIXEL_UYVY, "uyvy"},
    {TAV_PIXEL_RAW_DV, "raw"},  {TAV_PIXEL_I420, "i420"},   {TAV_PIXEL_YV12, "yv12"},
};

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::min(255, std::max(0, value))); }

// Studio range to full-range RGB, fixed point with 8 fraction bits: the weights of V in red,
// U and V in green, U in blue.
struct Matrix {
  int vr, ug, vg, ub;
};
constexpr Matrix kBt601{409, 100, 208, 516};
constexpr Matrix kBt709{459, 55, 136, 541};

// 100 Mb/s pictures (stored 1080 or 720 lines high) are BT.709, as the decoder's RGB is;
// 25 and 50 Mb/s ones BT.601.
const Matrix& MatrixOf(uint32_t height) {
  return height == 1080 || height == 720 ? kBt709 : kBt601;
}

void YuvToRgb(const Matrix& m, int y, int u, int v, uint8_t* rgb) {
  const int c = (y - 16) * 298;
  const int d = u - 128;
  const int e = v - 128;
  rgb[0] = Clamp((c + m.vr * e + 128) >> 8);
  rgb[1] = Clamp((c - m.ug * d - m.vg * e + 128) >> 8);
  rgb[2] = Clamp((c + m.ub * d + 128) >> 8);
}

}  // namespace

bool ParsePixelFormat(const std::string& text, uint32_t* format) {
  for (const FormatName& entry : kFormats) {
    if (text == entry.name) {
      *format = entry.format;
      return true;
    }
  }
  uint32_t number = 0;
  if (ParseUint32(text, &number) && number >= 1 && number <= 9) {
    *format = number;
    return true;
  }
  return false;
}

const char* PixelFormatName(uint32_t format) {
  for (const FormatName& entry : kFormats) {
    if (entry.format == format) return entry.name;
  }
  return "?";
}

namespace {

// Interleaved 8-bit RGB orders: `bytes` per pixel, the red and blue bytes at `red` and `blue`.
void CopyRgbOrder(const uint8_t* data, size_t bytes, size_t red, size_t blue, RgbImage* out) {
  for (uint32_t y = 0; y < out->height; ++y) {
    uint8_t* dst = out->Row(y);
    const uint8_t* src = data + static_cast<size_t>(y) * out->width * bytes;
    for (uint32_t x = 0; x < out->width; ++x, dst += 3, src += bytes) {
      dst[0] = src[red];
      dst[1] = src[1];
      dst[2] = src[blue];
    }
  }
}

// 4:2:2 in pairs of pixels: Y0 U Y1 V (YUY2) or U Y0 V Y1 (UYVY).
void ConvertPacked422(const uint8_t* data, bool yuy2, RgbImage* out) {
  const Matrix& m = MatrixOf(out->height);
  for (uint32_t y = 0; y < out->height; ++y) {
    uint8_t* dst = out->Row(y);
    for (uint32_t x = 0; x < out->width; ++x, dst += 3) {
      const size_t i = static_cast<size_t>(y) * out->width + x;
      const uint8_t* pair = data + (i & ~static_cast<size_t>(1)) * 2;
      const int luma = yuy2 ? pair[(x & 1) * 2] : pair[(x & 1) * 2 + 1];
      const int u = yuy2 ? pair[1] : pair[0];
      const int v = yuy2 ? pair[3] : pair[2];
      YuvToRgb(m, luma, u, v, dst);
    }
  }
}

// 4:2:0 planes: Y, then U and V (I420) or V and U (YV12).
void ConvertPlanar420(const uint8_t* data, bool i420, RgbImage* out) {
  const uint32_t width = out->width;
  const size_t chromaPlane = (width / 2) * static_cast<size_t>(out->height / 2);
  const uint8_t* first = data + static_cast<size_t>(width) * out->height;
  const uint8_t* second = first + chromaPlane;
  const uint8_t* u = i420 ? first : second;
  const uint8_t* v = i420 ? second : first;
  const Matrix& m = MatrixOf(out->height);
  for (uint32_t y = 0; y < out->height; ++y) {
    uint8_t* dst = out->Row(y);
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const size_t c = static_cast<size_t>(y / 2) * (width / 2) + x / 2;
      YuvToRgb(m, data[i], u[c], v[c], dst);
    }
  }
}

}  // namespace

void ConvertToRgb(const uint8_t* data, uint32_t format, uint32_t width, uint32_t height,
                  RgbImage* out) {
  out->width = width;
  out->height = height;
  out->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  switch (format) {
    case TAV_PIXEL_RGB24:
      return CopyRgbOrder(data, 3, 0, 2, out);
    case TAV_PIXEL_BGR24:
      return CopyRgbOrder(data, 3, 2, 0, out);
    case TAV_PIXEL_RGBA32:
      return CopyRgbOrder(data, 4, 0, 2, out);
    case TAV_PIXEL_BGRA32:
      return CopyRgbOrder(data, 4, 2, 0, out);
    case TAV_PIXEL_YUY2:
    case TAV_PIXEL_UYVY:
      return ConvertPacked422(data, format == TAV_PIXEL_YUY2, out);
    case TAV_PIXEL_I420:
    case TAV_PIXEL_YV12:
      return ConvertPlanar420(data, format == TAV_PIXEL_I420, out);
    default:
      return;  // left black
  }
}

uint32_t DecodeToRgb(CTavRawDvDecode* decoder, int64_t n, uint32_t format, uint32_t width,
                     uint32_t height, RgbImage* out, uint32_t* decodeInfo) {
  std::vector<uint8_t> buffer(tav::PictureSize(format, width, height));
  uint32_t size = static_cast<uint32_t>(buffer.size());
  uint32_t asked = format;
  uint32_t flags = 0;
  const uint32_t rc = decoder->GetVideoFrame(n, buffer.data(), &size, &asked, &flags);
  if (decodeInfo != nullptr) *decodeInfo = flags;
  // A frame with nothing readable comes as the one before it: a picture all the same, which
  // TAV_DECODE_INFO_WHOLE_FRAME in the flags tells.
  if (rc != TAV_OK && rc != TAV_W_ENGINE_VIDEO_CONCEALED) return rc;
  ConvertToRgb(buffer.data(), format, width, height, out);
  return TAV_OK;
}

RgbImage ScaleRgb(const RgbImage& source, uint32_t width, uint32_t height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  if (source.width == 0 || source.height == 0) return out;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t y0 = static_cast<uint32_t>(static_cast<uint64_t>(y) * source.height / height);
    uint32_t y1 = static_cast<uint32_t>(static_cast<uint64_t>(y + 1) * source.height / height);
    y1 = std::max(y1, y0 + 1);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t x0 = static_cast<uint32_t>(static_cast<uint64_t>(x) * source.width / width);
      uint32_t x1 = static_cast<uint32_t>(static_cast<uint64_t>(x + 1) * source.width / width);
      x1 = std::max(x1, x0 + 1);
      uint32_t sum[3] = {0, 0, 0};
      for (uint32_t sy = y0; sy < y1; ++sy) {
        const uint8_t* p = source.Row(sy) + static_cast<size_t>(x0) * 3;
        for (uint32_t sx = x0; sx < x1; ++sx, p += 3) {
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      }
      const uint32_t count = (y1 - y0) * (x1 - x0);
      uint8_t* dst = out.Row(y) + static_cast<size_t>(x) * 3;
      for (int c = 0; c < 3; ++c) dst[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace tavdv
