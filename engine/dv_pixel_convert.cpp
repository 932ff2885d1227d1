// The conversions' line by line driver: which chroma lines feed each output line, and the
// choice of kernels for the machine.
#include "engine/dv_pixel_convert.h"

#include <algorithm>
#include <cstring>

#include "engine/dv_convert_kernels.h"
#include "interface/tav_raw_dv_decode.h"

namespace dvvideo {
namespace {

constexpr uint32_t kChroma420 = kLineWidth / 2;

// Lines wider than the kernels' (4:2:2 pictures of 100 Mb/s, 1280 or 1440 wide) are converted in
// pieces of kLineWidth pixels: from 0 in steps of `step`, the last piece ending at the line's
// end. Where a kernel reads a sample's neighbour, a piece's last pixel takes its last chroma
// sample as its own right-hand neighbour: the next piece starts 16 pixels before its end
// (kRgbStep) and writes it again with the true neighbour, and the line's own last piece ends
// where that rule holds. Kernels that read no neighbour across (packing, the vertical
// decimation) take the pieces end to end.
constexpr uint32_t kRgbStep = kLineWidth - 16;
template <typename Piece>
void ForEachPiece(uint32_t width, uint32_t step, Piece piece) {
  for (uint32_t x = 0;; x += step) {
    if (x + kLineWidth >= width) {
      piece(width - kLineWidth);
      return;
    }
    piece(x);
  }
}

const uint8_t* Row(const uint8_t* plane, uint32_t stride, uint32_t row) {
  return plane + static_cast<size_t>(row) * stride;
}

// 4:2:0 chroma rows around frame line `line`: in its field f, Cr sits on the field's even lines
// (chroma row 2k + f on field line 2k) and Cb on its odd lines (row 2k + f on field line 2k + 1).
// A line between two samples of its field takes both (a and b), a line on a sample takes it
// twice; beyond the field's first or last sample the nearest is taken.
struct RowPair {
  uint32_t a, b;
};
RowPair FieldRows(uint32_t line, uint32_t height, bool cr) {
  const uint32_t field = line & 1;
  const uint32_t fieldLine = line >> 1;
  const uint32_t last = height / 4 - 1;  // the field's last chroma sample
  // Field line n lies at sample position n / 2 (Cr) or (n - 1) / 2 (Cb), in halves.
  const int halves = cr ? static_cast<int>(fieldLine) : static_cast<int>(fieldLine) - 1;
  uint32_t k0 = 0, k1 = 0;
  if (halves > 0) {
    k0 = std::min<uint32_t>(static_cast<uint32_t>(halves) / 2, last);
    k1 = std::min<uint32_t>((static_cast<uint32_t>(halves) + 1) / 2, last);
  }
  return {2 * k0 + field, 2 * k1 + field};
}

void ToRgb411(const ConvertKernels& k, const DvPlanes& p, RgbLayout layout, uint8_t* dest,
              uint32_t lineBytes) {
  alignas(32) ChromaLine cbLine[kChromaLineCapacity];
  alignas(32) ChromaLine crLine[kChromaLineCapacity];
  for (uint32_t line = 0; line < p.height; ++line) {
    k.upsample411(Row(p.cb, p.cStride, line), cbLine);
    k.upsample411(Row(p.cr, p.cStride, line), crLine);
    k.toRgb[static_cast<int>(layout)](Row(p.y, p.yStride, line), cbLine, crLine,
                                      dest + static_cast<size_t>(line) * lineBytes);
  }
}

void ToRgb420(const ConvertKernels& k, const DvPlanes& p, RgbLayout layout, uint8_t* dest,
              uint32_t lineBytes) {
  alignas(32) ChromaLine cbLine[kChromaLineCapacity];
  alignas(32) ChromaLine crLine[kChromaLineCapacity];
  for (uint32_t line = 0; line < p.height; ++line) {
    const RowPair u = FieldRows(line, p.height, false);
    const RowPair v = FieldRows(line, p.height, true);
    k.upsample420(Row(p.cb, p.cStride, u.a), Row(p.cb, p.cStride, u.b), cbLine);
    k.upsample420(Row(p.cr, p.cStride, v.a), Row(p.cr, p.cStride, v.b), crLine);
    k.toRgb[static_cast<int>(layout)](Row(p.y, p.yStride, line), cbLine, crLine,
                                      dest + static_cast<size_t>(line) * lineBytes);
  }
}

// 4:2:2 chroma is co-sited with the even luma samples of its own line: RGB interpolates across
// the line only. Wide lines go whole where the level has a kernel for any width, else in pieces.
void ToRgb422(const ConvertKernels& k, const DvPlanes& p, RgbLayout layout, uint8_t* dest,
              uint32_t lineBytes) {
  alignas(32) ChromaLine cbLine[kChromaLineCapacity];
  alignas(32) ChromaLine crLine[kChromaLineCapacity];
  const uint32_t pixelBytes = lineBytes / p.width;
  const auto wholeLine =
      p.height > 576 && p.width % 32 == 0 ? k.toRgb709Line422[static_cast<int>(layout)] : nullptr;
  if (wholeLine != nullptr) {
    for (uint32_t line = 0; line < p.height; ++line) {
      wholeLine(Row(p.y, p.yStride, line), Row(p.cb, p.cStride, line), Row(p.cr, p.cStride, line),
                p.width, dest + static_cast<size_t>(line) * lineBytes);
    }
    return;
  }
  // The 100 Mb/s pictures (more lines than any 25 or 50 Mb/s one) are BT.709's.
  const auto toRgb =
      p.height > 576 ? k.toRgb709[static_cast<int>(layout)] : k.toRgb[static_cast<int>(layout)];
  for (uint32_t line = 0; line < p.height; ++line) {
    const uint8_t* cb = Row(p.cb, p.cStride, line);
    const uint8_t* cr = Row(p.cr, p.cStride, line);
    const uint8_t* y = Row(p.y, p.yStride, line);
    uint8_t* out = dest + static_cast<size_t>(line) * lineBytes;
    ForEachPiece(p.width, kRgbStep, [&](uint32_t x) {
      k.upsample420(cb + x / 2, cb + x / 2, cbLine);
      k.upsample420(cr + x / 2, cr + x / 2, crLine);
      toRgb(y + x, cbLine, crLine, out + x * pixelBytes);
    });
  }
}

// 4:2:2 planes packed as they are, piece by piece.
void Pack422(const ConvertKernels& k, const DvPlanes& p, bool uyvy, uint8_t* dest) {
  const uint32_t lineBytes = p.width * 2;
  for (uint32_t line = 0; line < p.height; ++line) {
    const uint8_t* y = Row(p.y, p.yStride, line);
    const uint8_t* u = Row(p.cb, p.cStride, line);
    const uint8_t* v = Row(p.cr, p.cStride, line);
    uint8_t* out = dest + static_cast<size_t>(line) * lineBytes;
    ForEachPiece(p.width, kLineWidth, [&](uint32_t x) {
      k.pack422[uyvy ? 1 : 0](y + x, u + x / 2, v + x / 2, out + 2 * x);
    });
  }
}

void To422(const ConvertKernels& k, const DvPlanes& p, bool uyvy, uint8_t* dest) {
  if (p.chroma == DvChroma::k422) {
    Pack422(k, p, uyvy, dest);
    return;
  }
  alignas(32) uint8_t u[kChroma420];
  alignas(32) uint8_t v[kChroma420];
  const uint32_t lineBytes = kLineWidth * 2;
  for (uint32_t line = 0; line < p.height; ++line) {
    const uint8_t* uLine = u;
    const uint8_t* vLine = v;
    if (p.chroma == DvChroma::k411) {
      k.chroma422From411(Row(p.cb, p.cStride, line), u);
      k.chroma422From411(Row(p.cr, p.cStride, line), v);
    } else {
      const RowPair ur = FieldRows(line, p.height, false);
      const RowPair vr = FieldRows(line, p.height, true);
      // A line on a sample of its own reads the row as it is.
      if (ur.a == ur.b)
        uLine = Row(p.cb, p.cStride, ur.a);
      else
        k.average(Row(p.cb, p.cStride, ur.a), Row(p.cb, p.cStride, ur.b), u, kChroma420);
      if (vr.a == vr.b)
        vLine = Row(p.cr, p.cStride, vr.a);
      else
        k.average(Row(p.cr, p.cStride, vr.a), Row(p.cr, p.cStride, vr.b), v, kChroma420);
    }
    k.pack422[uyvy ? 1 : 0](Row(p.y, p.yStride, line), uLine, vLine,
                            dest + static_cast<size_t>(line) * lineBytes);
  }
}

// The first `rows` rows of a plane into a plane of tight rows.
void CopyPlane(uint8_t* dest, const uint8_t* src, uint32_t stride, uint32_t width, uint32_t rows) {
  if (stride == width) {
    std::memcpy(dest, src, static_cast<size_t>(width) * rows);
    return;
  }
  for (uint32_t row = 0; row < rows; ++row) {
    std::memcpy(dest + static_cast<size_t>(row) * width, Row(src, stride, row), width);
  }
}

// Interlaced 4:2:0 from 4:1:1: output chroma row j = 2k + f comes from field f alone, sited a
// quarter (top field) or three quarters (bottom) of the way from field line 2k to 2k + 1. Each
// is a tent filter two field lines wide around that position over field lines 2k - 1 .. 2k + 2
// (the field's edge lines repeated beyond it).
// The same decimation of the lines of one field, for 4:1:1 (widened to 360 samples as it is
// filtered) and for 4:2:2 chroma.
// 4:2:2 chroma rows wider than the kernels' are decimated in pieces of kChroma420 samples (no
// sample depends on its neighbours across).
// A progressive picture has no fields: row j lies halfway between lines 2j and 2j + 1, the same
// tent filter over lines 2j - 1 .. 2j + 2 of the frame.
void DecimateFields(const ConvertKernels& k, const DvPlanes& p, uint8_t* u, uint8_t* v) {
  static const uint8_t kTopWeights[4] = {3, 7, 5, 1};
  static const uint8_t kBottomWeights[4] = {1, 5, 7, 3};
  static const uint8_t kFrameWeights[4] = {2, 6, 6, 2};
  const int fieldLines = static_cast<int>(p.progressive ? p.height : p.height / 2);
  for (uint32_t row = 0; row < p.height / 2; ++row) {
    const uint32_t field = p.progressive ? 0 : row & 1;
    const int first = static_cast<int>(p.progressive ? row : row >> 1) * 2 - 1;
    const uint32_t fieldStep = p.progressive ? 1 : 2;
    const uint8_t* cbLines[4];
    const uint8_t* crLines[4];
    for (int i = 0; i < 4; ++i) {
      const uint32_t fieldLine = static_cast<uint32_t>(std::clamp(first + i, 0, fieldLines - 1));
      const uint32_t line = fieldStep * fieldLine + field;
      cbLines[i] = Row(p.cb, p.cStride, line);
      crLines[i] = Row(p.cr, p.cStride, line);
    }
    const uint8_t* weights = p.progressive ? kFrameWeights
                             : field == 0  ? kTopWeights
                                           : kBottomWeights;
    const uint32_t chromaWidth = p.width / 2;
    uint8_t* uRow = u + static_cast<size_t>(row) * chromaWidth;
    uint8_t* vRow = v + static_cast<size_t>(row) * chromaWidth;
    if (p.chroma != DvChroma::k422) {
      k.decimate411(cbLines, weights, uRow);
      k.decimate411(crLines, weights, vRow);
      continue;
    }
    ForEachPiece(p.width, kLineWidth, [&](uint32_t x) {
      const uint32_t c = x / 2;
      const uint8_t* cbPiece[4] = {cbLines[0] + c, cbLines[1] + c, cbLines[2] + c, cbLines[3] + c};
      const uint8_t* crPiece[4] = {crLines[0] + c, crLines[1] + c, crLines[2] + c, crLines[3] + c};
      k.decimate422(cbPiece, weights, uRow + c);
      k.decimate422(crPiece, weights, vRow + c);
    });
  }
}

void To420(const ConvertKernels& k, const DvPlanes& p, bool yv12, uint8_t* dest) {
  const size_t lumaBytes = static_cast<size_t>(p.width) * p.height;
  uint8_t* u = dest + lumaBytes;
  uint8_t* v = u + lumaBytes / 4;
  if (yv12) std::swap(u, v);
  CopyPlane(dest, p.y, p.yStride, p.width, p.height);
  if (p.chroma == DvChroma::k420) {
    CopyPlane(u, p.cb, p.cStride, kChroma420, p.height / 2);
    CopyPlane(v, p.cr, p.cStride, kChroma420, p.height / 2);
    return;
  }
  DecimateFields(k, p, u, v);
}

const ConvertKernels* KernelsOf(ConvertPath path) {
  switch (path) {
    case ConvertPath::kScalar:
      return &ScalarKernels();
    case ConvertPath::kSse2:
      return Sse2Kernels();
    case ConvertPath::kAvx2:
      return Avx2Kernels();
  }
  return nullptr;
}

// The table of the active level.
const ConvertKernels& FastestKernels() {
  const ConvertKernels* k = KernelsOf(ActiveCpuLevel());
  return k != nullptr ? *k : ScalarKernels();
}

// 720 x 480 or 576 pictures of every sampling; 4:2:2 ones also wider (in steps of 16 up to the
// largest) and up to 1080 lines high.
bool ValidPlanes(const DvPlanes& p) {
  if (p.y == nullptr || p.cb == nullptr || p.cr == nullptr) return false;
  if (p.progressive && p.chroma != DvChroma::k422) return false;  // DV25 pictures are two fields
  if (p.chroma == DvChroma::k411 || p.chroma == DvChroma::k420) {
    return p.width == kLineWidth && (p.height == 480 || p.height == 576) &&
           p.yStride >= kLineWidth && p.cStride >= ChromaWidth(p.chroma);
  }
  return p.chroma == DvChroma::k422 && p.width >= kLineWidth && p.width <= kMaxPictureWidth &&
         p.width % 16 == 0 && p.height >= 4 && p.height <= kMaxPictureHeight && p.height % 4 == 0 &&
         p.yStride >= p.width && p.cStride >= p.width / 2;
}

uint32_t Convert(const ConvertKernels& k, const DvPlanes& p, uint32_t pixelFormat, uint8_t* dest) {
  if (dest == nullptr || !ValidPlanes(p)) return TAV_E_ENGINE_PIXEL_FORMAT;
  RgbLayout layout;
  uint32_t bytes = 0;
  switch (pixelFormat) {
    case TAV_PIXEL_BGR24:
      layout = RgbLayout::kBgr, bytes = 3;
      break;
    case TAV_PIXEL_RGB24:
      layout = RgbLayout::kRgb, bytes = 3;
      break;
    case TAV_PIXEL_BGRA32:
      layout = RgbLayout::kBgra, bytes = 4;
      break;
    case TAV_PIXEL_RGBA32:
      layout = RgbLayout::kRgba, bytes = 4;
      break;
    case TAV_PIXEL_YUY2:
    case TAV_PIXEL_UYVY:
      To422(k, p, pixelFormat == TAV_PIXEL_UYVY, dest);
      return 0;
    case TAV_PIXEL_I420:
    case TAV_PIXEL_YV12:
      To420(k, p, pixelFormat == TAV_PIXEL_YV12, dest);
      return 0;
    default:
      return TAV_E_ENGINE_PIXEL_FORMAT;
  }
  if (p.chroma == DvChroma::k411)
    ToRgb411(k, p, layout, dest, kLineWidth * bytes);
  else if (p.chroma == DvChroma::k422)
    ToRgb422(k, p, layout, dest, p.width * bytes);
  else
    ToRgb420(k, p, layout, dest, kLineWidth * bytes);
  return 0;
}

}  // namespace

uint32_t ConvertPlanes(const DvPlanes& planes, uint32_t pixelFormat, uint8_t* dest) {
  return Convert(FastestKernels(), planes, pixelFormat, dest);
}

bool ConvertPathAvailable(ConvertPath path) { return KernelsOf(path) != nullptr; }

uint32_t ConvertPlanesOn(ConvertPath path, const DvPlanes& planes, uint32_t pixelFormat,
                         uint8_t* dest) {
  const ConvertKernels* k = KernelsOf(path);
  if (k == nullptr) return TAV_E_ENGINE_PIXEL_FORMAT;
  return Convert(*k, planes, pixelFormat, dest);
}

}  // namespace dvvideo
