// The pixel conversions fed with libavcodec's own planes of real and made DV files, against
// ffmpeg converting the same planes with DV's chroma positions and linear interpolation; the
// fast forms against the scalar form; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/dv_pixel_convert.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/support/conversion_reference.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

using dvvideo::ConvertPath;
using dvvideo::ConvertPlanes;
using dvvideo::ConvertPlanesOn;
using dvvideo::DvChroma;
using dvvideo::DvPlanes;

constexpr uint32_t kWidth = 720;

struct Clip {
  std::string path;
  uint32_t height;
  DvChroma chroma;
};

// Every made clip of one system and every real sample (the mixed-system one for its leading
// 625/50 frames).
std::vector<Clip> Clips() {
  using testpaths::Sample;
  using testpaths::TestData;
  return {
      {TestData("ntsc_48k.dv"), 480, DvChroma::k411},
      {TestData("scene_cuts.dv"), 480, DvChroma::k411},
      {TestData("film24_phase0.dv"), 480, DvChroma::k411},
      {TestData("pal_48k.dv"), 576, DvChroma::k420},
      {TestData("scene_cuts_pal.dv"), 576, DvChroma::k420},
      {Sample("jj_dv-toolbox_sony_good_quality.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_perfect.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_drop_frame.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_head_clog.dv"), 480, DvChroma::k411},
      {Sample("jj_video-tools_sony_subcode_errors.dv"), 480, DvChroma::k411},
      {Sample("mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv"), 480, DvChroma::k411},
      {Sample("qtavplayer_shots0000.dv"), 576, DvChroma::k411},
      {Sample("qtavplayer_1.dv"), 576, DvChroma::k420},
  };
}

size_t ChromaBytes(const Clip& c) {
  return size_t{dvvideo::ChromaWidth(c.chroma)} * dvvideo::ChromaHeight(c.chroma, c.height);
}
size_t PlanesBytes(const Clip& c) { return size_t{kWidth} * c.height + 2 * ChromaBytes(c); }

DvPlanes PlanesAt(const Clip& c, const uint8_t* p) {
  const size_t luma = size_t{kWidth} * c.height;
  return {
      p,        p + luma, p + luma + ChromaBytes(c), kWidth, dvvideo::ChromaWidth(c.chroma), kWidth,
      c.height, c.chroma};
}

struct Format {
  uint32_t code;
  const char* name;
  const char* reference;  // the ffmpeg target it is compared with
  uint32_t bytesPerTwoPixels;
};
const Format kFormats[] = {
    {TAV_PIXEL_BGR24, "BGR24", "rgb24", 6}, {TAV_PIXEL_RGB24, "RGB24", "rgb24", 6},
    {TAV_PIXEL_BGRA32, "BGRA", "rgb24", 8}, {TAV_PIXEL_RGBA32, "RGBA", "rgb24", 8},
    {TAV_PIXEL_YUY2, "YUY2", "yuyv422", 4}, {TAV_PIXEL_UYVY, "UYVY", "yuyv422", 4},
    {TAV_PIXEL_I420, "I420", "yuv420p", 3}, {TAV_PIXEL_YV12, "YV12", "yuv420p", 3},
};

uint32_t PictureBytes(const Format& f, uint32_t height, uint32_t width = kWidth) {
  return convref::PictureBytes(f.code, width, height);
}

// Each format of each clip within 5 of ffmpeg's conversion, with a mean difference of 0.5 at
// most; 625/50 4:2:0 to I420/YV12 is the planes themselves.
TEST(PixelConvertTest, MatchesFfmpegOnLibavcodecPlanes) {
  constexpr size_t kFrames = 3;
  for (const Clip& clip : Clips()) {
    const bool is420 = clip.chroma == DvChroma::k420;
    const std::vector<uint8_t> planes = ffref::DecodeVideo(clip.path, is420 ? "yuv420p" : "yuv411p",
                                                           "-frames:v " + std::to_string(kFrames));
    const size_t frames = planes.size() / PlanesBytes(clip);
    ASSERT_GE(frames, 1u) << clip.path;
    ASSERT_EQ(planes.size(), frames * PlanesBytes(clip)) << clip.path;
    std::string loaded;
    std::vector<uint8_t> reference;
    for (const Format& f : kFormats) {
      if (loaded != f.reference) {
        reference = convref::ConvertedByFfmpeg(clip.path, frames, f.reference, is420);
        loaded = f.reference;
      }
      const size_t referenceBytes = reference.size() / frames;
      ASSERT_EQ(reference.size(), referenceBytes * frames) << clip.path << " " << f.name;
      const uint32_t bytes = PictureBytes(f, clip.height);
      const bool exact = is420 && (f.code == TAV_PIXEL_I420 || f.code == TAV_PIXEL_YV12);
      for (size_t n = 0; n < frames; ++n) {
        const uint8_t* frame = planes.data() + n * PlanesBytes(clip);
        const std::vector<uint8_t> expected = convref::InFormat(
            f.code, exact ? frame : reference.data() + n * referenceBytes, kWidth, clip.height);
        std::vector<uint8_t> picture(bytes + 64, 0xEE);
        ASSERT_EQ(ConvertPlanes(PlanesAt(clip, frame), f.code, picture.data()), 0u);
        for (size_t i = bytes; i < picture.size(); ++i) {
          ASSERT_EQ(picture[i], 0xEE) << f.name << " wrote past the picture";
        }
        const convref::Difference d = convref::Compare(picture.data(), expected.data(), bytes);
        const std::string where = clip.path + " " + f.name + " frame " + std::to_string(n);
        EXPECT_LE(d.worst, exact ? 0 : 5) << where << " byte " << d.worstAt;
        EXPECT_LE(d.mean, 0.5) << where;
      }
    }
  }
}

// Random planes, their rows padded (strides longer than the picture's rows) or tight (so that
// a read past the last row leaves the allocation, for the address sanitizer to see).
// 4:2:2 planes may be wider than 720 (the 1080-line pictures).
struct RandomPlanes {
  RandomPlanes(uint32_t height, DvChroma chroma, uint32_t seed, bool padded = true,
               uint32_t width = kWidth) {
    std::mt19937 random(seed);
    const uint32_t cw = chroma == DvChroma::k422 ? width / 2 : dvvideo::ChromaWidth(chroma);
    const uint32_t ch = dvvideo::ChromaHeight(chroma, height);
    const uint32_t yStride = width + (padded ? 32 : 0), cStride = cw + (padded ? 8 : 0);
    y.resize(size_t{yStride} * height);
    cb.resize(size_t{cStride} * ch);
    cr.resize(cb.size());
    for (auto* plane : {&y, &cb, &cr}) {
      for (uint8_t& b : *plane) b = static_cast<uint8_t>(random());
    }
    planes = {y.data(), cb.data(), cr.data(), yStride, cStride, width, height, chroma};
  }
  std::vector<uint8_t> y, cb, cr;
  DvPlanes planes;
};

// The pictures the conversions take: 720 wide in every sampling, and the 1080- and 720-line
// 4:2:2 ones.
struct PictureShape {
  uint32_t width, height;
  DvChroma chroma;
};
std::vector<PictureShape> Shapes() {
  std::vector<PictureShape> shapes;
  for (uint32_t height : {480u, 576u}) {
    for (DvChroma chroma : {DvChroma::k411, DvChroma::k420, DvChroma::k422}) {
      shapes.push_back({kWidth, height, chroma});
    }
  }
  shapes.push_back({1280, 1080, DvChroma::k422});
  shapes.push_back({1440, 1080, DvChroma::k422});
  shapes.push_back({960, 720, DvChroma::k422});
  return shapes;
}

// Every fast form gives the scalar form's bytes, in every format, for every chroma sampling and
// picture size, on random samples (extremes included) and planes with padded or tight rows.
TEST(PixelConvertTest, FastFormsEqualTheScalarForm) {
  int compared = 0;
  for (ConvertPath path : {ConvertPath::kSse2, ConvertPath::kAvx2}) {
    if (!dvvideo::ConvertPathAvailable(path)) continue;
    for (const PictureShape& shape : Shapes()) {
      const uint32_t height = shape.height;
      const DvChroma chroma = shape.chroma;
      for (uint32_t seed : {1u, 2u}) {
        const RandomPlanes input(height, chroma, seed + height, seed == 1, shape.width);
        for (const Format& f : kFormats) {
          const uint32_t bytes = PictureBytes(f, height, shape.width);
          std::vector<uint8_t> scalar(bytes + 64, 0xEE), fast(bytes + 64, 0xEE);
          ASSERT_EQ(ConvertPlanesOn(ConvertPath::kScalar, input.planes, f.code, scalar.data()), 0u);
          ASSERT_EQ(ConvertPlanesOn(path, input.planes, f.code, fast.data()), 0u);
          size_t first = 0;
          while (first < fast.size() && fast[first] == scalar[first]) ++first;
          EXPECT_EQ(first, fast.size())
              << "path " << int(path) << " " << f.name << " " << shape.width << "x" << height
              << " chroma " << int(chroma) << " first difference at byte " << first;
          ++compared;
        }
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "no fast form on this machine";
}

// Lines wider than the kernels' are converted in pieces: a picture moved 16 pixels to the left
// converts to the same bytes moved with it, wherever the pieces meet (the line's last pixels,
// which take their own last chroma sample as neighbour, aside), on every path.
TEST(PixelConvertTest, WideLinesMoveWithTheirPicture) {
  constexpr uint32_t kShift = 16;
  for (ConvertPath path : {ConvertPath::kScalar, ConvertPath::kSse2, ConvertPath::kAvx2}) {
    if (!dvvideo::ConvertPathAvailable(path)) continue;
    for (uint32_t width : {1280u, 1440u}) {
      const RandomPlanes input(8, DvChroma::k422, width, true, width);
      DvPlanes moved = input.planes;
      moved.y += kShift;
      moved.cb += kShift / 2;
      moved.cr += kShift / 2;
      moved.width = width - kShift;  // a 16-step width the conversions take as well
      for (const Format& f : kFormats) {
        std::vector<uint8_t> whole(PictureBytes(f, 8, width));
        std::vector<uint8_t> part(PictureBytes(f, 8, width - kShift));
        ASSERT_EQ(ConvertPlanesOn(path, input.planes, f.code, whole.data()), 0u);
        ASSERT_EQ(ConvertPlanesOn(path, moved, f.code, part.data()), 0u);
        const bool planar = f.code == TAV_PIXEL_I420 || f.code == TAV_PIXEL_YV12;
        const uint32_t step = planar ? 1 : f.bytesPerTwoPixels / 2;
        for (uint32_t row = 0; row < 8; ++row) {
          // Luma rows (and for RGB and packed 4:2:2, whole pixels) up to the last two.
          const uint8_t* a = whole.data() + size_t{row} * width * step + kShift * step;
          const uint8_t* b = part.data() + size_t{row} * (width - kShift) * step;
          const size_t bytes = size_t{width - kShift - 2} * step;
          ASSERT_TRUE(std::equal(a, a + bytes, b))
              << "path " << int(path) << " " << f.name << " width " << width << " row " << row;
        }
        if (!planar) continue;
        for (uint32_t row = 0; row < 8; ++row) {  // both chroma planes, 4 rows each
          const uint8_t* a =
              whole.data() + size_t{width} * 8 + size_t{row} * width / 2 + kShift / 2;
          const uint8_t* b =
              part.data() + size_t{width - kShift} * 8 + size_t{row} * (width - kShift) / 2;
          ASSERT_TRUE(std::equal(a, a + (width - kShift) / 2, b))
              << "path " << int(path) << " " << f.name << " width " << width << " chroma row "
              << row;
        }
      }
    }
  }
}

// An I420 or YV12 picture's chroma rows: the top field's (Cb 40, Cr 220) on even rows, the
// bottom field's (200, 30) on odd ones.
void ExpectFieldChroma(const std::vector<uint8_t>& picture, const Format& f, uint32_t height) {
  const size_t luma = size_t{kWidth} * height;
  const uint8_t* u = picture.data() + luma + (f.code == TAV_PIXEL_YV12 ? luma / 4 : 0);
  const uint8_t* v = picture.data() + luma + (f.code == TAV_PIXEL_YV12 ? 0 : luma / 4);
  for (uint32_t row = 0; row < height / 2; ++row) {
    const bool top = row % 2 == 0;
    for (uint32_t x = 0; x < kWidth / 2; ++x) {
      ASSERT_EQ(u[row * 360 + x], top ? 40 : 200) << f.name << " row " << row << " x " << x;
      ASSERT_EQ(v[row * 360 + x], top ? 220 : 30) << f.name << " row " << row << " x " << x;
    }
  }
}

// A 4:1:1 or 4:2:2 picture whose fields have chroma of their own (two film frames woven, as
// 2:3 pulldown leaves them) gives I420 chroma rows of one field each: even rows the top
// field's, odd rows the bottom field's, unmixed.
TEST(PixelConvertTest, I420KeepsEachFieldsChroma) {
  for (uint32_t height : {480u, 576u}) {
    for (DvChroma chroma : {DvChroma::k411, DvChroma::k422}) {
      RandomPlanes input(height, chroma, 7);
      const uint32_t cw = dvvideo::ChromaWidth(chroma);
      for (uint32_t line = 0; line < height; ++line) {
        const bool top = line % 2 == 0;
        std::fill_n(input.cb.begin() + line * input.planes.cStride, cw, top ? 40 : 200);
        std::fill_n(input.cr.begin() + line * input.planes.cStride, cw, top ? 220 : 30);
      }
      for (const Format& f : {kFormats[6], kFormats[7]}) {
        std::vector<uint8_t> picture(PictureBytes(f, height));
        ASSERT_EQ(ConvertPlanes(input.planes, f.code, picture.data()), 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectFieldChroma(picture, f, height));
        for (uint32_t line = 0; line < height; ++line) {
          const auto lineStart = picture.begin() + line * kWidth;
          ASSERT_TRUE(std::equal(lineStart, lineStart + kWidth,
                                 input.y.begin() + line * input.planes.yStride))
              << "luma line " << line;
        }
      }
    }
  }
}

// The RGB of every (Y, Cb, Cr) is the matrix's with limited-range input, within 1 of the exact
// value rounded and clamped: BT.601 for 25 and 50 Mb/s pictures, BT.709 for 1080-line ones.
// Lines of one chroma pair each (so that interpolation leaves it as it is), luma running through
// 0..255 along them.
TEST(PixelConvertTest, RgbIsTheSystemsMatrixForEverySample) {
  struct Matrix {
    const char* name;
    uint32_t height;
    DvChroma chroma;
    double redFromCr, greenFromCb, greenFromCr, blueFromCb;
  };
  const Matrix matrices[] = {
      {"BT.601", 480, DvChroma::k411, 1.596027, -0.391762, -0.812968, 2.017232},
      {"BT.709", 1080, DvChroma::k422, 1.792741, -0.213249, -0.532909, 2.112402},
  };
  for (const Matrix& m : matrices) {
    RandomPlanes input(m.height, m.chroma, 9);
    const uint32_t chromaWidth = m.chroma == DvChroma::k422 ? kWidth / 2 : kWidth / 4;
    for (uint32_t line = 0; line < m.height; ++line) {
      for (uint32_t x = 0; x < kWidth; ++x) input.y[line * input.planes.yStride + x] = x % 256;
    }
    std::vector<uint8_t> picture(size_t{kWidth} * m.height * 3);
    // The chroma pair of each line, Cb x 256 + Cr.
    for (uint32_t first = 0; first < 65536; first += m.height) {
      for (uint32_t line = 0; line < m.height; ++line) {
        const uint32_t pair = std::min(first + line, 65535u);
        std::fill_n(input.cb.begin() + line * input.planes.cStride, chromaWidth, pair >> 8);
        std::fill_n(input.cr.begin() + line * input.planes.cStride, chromaWidth, pair & 255);
      }
      ASSERT_EQ(ConvertPlanes(input.planes, TAV_PIXEL_RGB24, picture.data()), 0u);
      for (uint32_t line = 0; line < m.height; ++line) {
        const uint32_t pair = std::min(first + line, 65535u);
        const double u = double(pair >> 8) - 128, v = double(pair & 255) - 128;
        for (uint32_t x = 0; x < 256; ++x) {
          const double y = 1.164383 * (double(x) - 16);
          const double exact[3] = {y + m.redFromCr * v, y + m.greenFromCb * u + m.greenFromCr * v,
                                   y + m.blueFromCb * u};
          for (int c = 0; c < 3; ++c) {
            const int want = static_cast<int>(std::lround(std::clamp(exact[c], 0.0, 255.0)));
            const int got = picture[(line * kWidth + x) * 3 + c];
            ASSERT_LE(std::abs(got - want), 1) << m.name << " Y " << x << " Cb " << (pair >> 8)
                                               << " Cr " << (pair & 255) << " channel " << c;
          }
        }
      }
    }
  }
}

// 625/50 4:2:0 chroma sits where DV samples it: chroma row 2k + f belongs to field f, Cr on the
// field's line 2k and Cb on its line 2k + 1; a line between two samples of its field averages
// them, and no line takes chroma from the other field. One raised row of each shows it in YUY2.
TEST(PixelConvertTest, Chroma420LiesOnItsFieldLines) {
  RandomPlanes input(576, DvChroma::k420, 5);
  std::fill(input.cb.begin(), input.cb.end(), 128);
  std::fill(input.cr.begin(), input.cr.end(), 128);
  const uint32_t stride = input.planes.cStride;
  std::fill_n(input.cr.begin() + 2 * stride, 360, 228);  // top field, its line 2: frame line 4
  std::fill_n(input.cb.begin() + 3 * stride, 360, 228);  // bottom field, its line 3: frame line 7
  std::vector<uint8_t> picture(720 * 576 * 2);
  ASSERT_EQ(ConvertPlanes(input.planes, TAV_PIXEL_YUY2, picture.data()), 0u);
  struct Expect {
    uint32_t line;
    int u, v;
  };
  const Expect expected[] = {{0, 128, 128}, {1, 128, 128}, {2, 128, 178},  {3, 128, 128},
                             {4, 128, 228}, {5, 178, 128}, {6, 128, 178},  {7, 228, 128},
                             {8, 128, 128}, {9, 178, 128}, {10, 128, 128}, {11, 128, 128}};
  for (const Expect& e : expected) {
    for (uint32_t x = 0; x < 720; x += 2) {
      const uint8_t* pair = picture.data() + (size_t{e.line} * 720 + x) * 2;
      ASSERT_EQ(pair[1], e.u) << "U, line " << e.line << " x " << x;
      ASSERT_EQ(pair[3], e.v) << "V, line " << e.line << " x " << x;
    }
  }
}

TEST(PixelConvertTest, RefusesOtherFormatsAndPlanesWithoutWriting) {
  const RandomPlanes input(480, DvChroma::k411, 3);
  struct Case {
    const char* what;
    uint32_t format;
    DvPlanes planes;
  };
  DvPlanes narrow = input.planes, tall = input.planes, noChroma = input.planes;
  DvPlanes shortRows = input.planes, otherChroma = input.planes;
  const RandomPlanes hd(1080, DvChroma::k422, 4, true, 1440);
  DvPlanes wide411 = input.planes, notStep16 = hd.planes, tooWide = hd.planes;
  wide411.width = 1280;
  notStep16.width = 1432;
  tooWide.width = 1456;
  narrow.width = 704;
  tall.height = 488;
  noChroma.cr = nullptr;
  shortRows.cStride = 179;
  otherChroma.chroma = static_cast<DvChroma>(2);
  const Case cases[] = {
      {"format 0", 0, input.planes},
      {"raw DV", TAV_PIXEL_RAW_DV, input.planes},
      {"format 10", 10, input.planes},
      {"704 wide", TAV_PIXEL_BGRA32, narrow},
      {"488 lines", TAV_PIXEL_I420, tall},
      {"no Cr plane", TAV_PIXEL_YUY2, noChroma},
      {"chroma rows too short", TAV_PIXEL_RGB24, shortRows},
      {"unknown sampling", TAV_PIXEL_UYVY, otherChroma},
      {"4:1:1 wider than 720", TAV_PIXEL_RGB24, wide411},
      {"4:2:2 width not a step of 16", TAV_PIXEL_YUY2, notStep16},
      {"4:2:2 wider than 1440", TAV_PIXEL_I420, tooWide},
  };
  std::vector<uint8_t> picture(720 * 576 * 4, 0xEE);
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPlanes(c.planes, c.format, picture.data()), TAV_E_ENGINE_PIXEL_FORMAT)
        << c.what;
  }
  EXPECT_EQ(ConvertPlanes(input.planes, TAV_PIXEL_BGRA32, nullptr), TAV_E_ENGINE_PIXEL_FORMAT);
  for (uint8_t b : picture) ASSERT_EQ(b, 0xEE) << "a refused conversion wrote";
}

}  // namespace
