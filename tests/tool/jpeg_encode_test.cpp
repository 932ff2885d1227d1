// The tool's JPEG encoder read back by libjpeg: odd sizes, qualities across the range and
// noise that needs the largest codes must decode without a warning, as close to the picture
// and about as small as libjpeg's own encoder makes it at the same quality.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tavdv/jpeg_encode.h"

namespace {

struct Decoded {
  bool ok = false;
  int warnings = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct Trap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int warnings = 0;
};

void OnError(j_common_ptr info) { std::longjmp(reinterpret_cast<Trap*>(info->err)->jump, 1); }
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) ++reinterpret_cast<Trap*>(info->err)->warnings;  // corrupt data and the like
}

Decoded Decode(const std::string& jpeg) {
  Decoded out;
  jpeg_decompress_struct info = {};
  Trap trap = {};
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnError;
  trap.manager.emit_message = OnMessage;
  if (setjmp(trap.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return out;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.rgb[static_cast<size_t>(info.output_scanline) * out.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out.ok = true;
  out.warnings = trap.warnings;
  return out;
}

// libjpeg's encoder with its defaults (4:2:0) at the quality.
std::string LibjpegEncode(const tavdv::RgbImage& image, int quality) {
  jpeg_compress_struct info = {};
  jpeg_error_mgr manager;
  info.err = jpeg_std_error(&manager);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Soft colour ramps, or noise (every coefficient large: the longest codes and runs).
tavdv::RgbImage Picture(uint32_t width, uint32_t height, bool noise) {
  tavdv::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  uint32_t state = 99;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + x * 3;
      state = state * 1103515245u + 12345u;
      p[0] = noise ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(x * 255 / width);
      p[1] = noise ? static_cast<uint8_t>(state >> 16) : static_cast<uint8_t>(y * 255 / height);
      p[2] = noise ? static_cast<uint8_t>(state >> 8) : static_cast<uint8_t>(128 + (x - y) / 4);
    }
  }
  return image;
}

TEST(JpegEncodeTest, DecodesCleanlyAndAsWellAsLibjpeg) {
  struct Case {
    uint32_t width, height;
    bool noise;
    int quality;
  };
  for (const Case& c : {Case{160, 120, false, 80}, Case{33, 17, false, 80}, Case{1, 1, false, 80},
                        Case{720, 480, false, 100}, Case{64, 48, true, 100}, Case{64, 48, true, 1},
                        Case{100, 70, false, 10}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " quality " +
                 std::to_string(c.quality) + (c.noise ? " noise" : ""));
    const tavdv::RgbImage image = Picture(c.width, c.height, c.noise);
    std::string jpeg, error;
    ASSERT_TRUE(tavdv::EncodeJpeg(image, c.quality, &jpeg, &error)) << error;
    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.warnings, 0);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    const std::string reference = LibjpegEncode(image, c.quality);
    const Decoded referenceDecoded = Decode(reference);
    ASSERT_TRUE(referenceDecoded.ok);
    const double psnr = Psnr(image.rgb, decoded.rgb);
    const double referencePsnr = Psnr(image.rgb, referenceDecoded.rgb);
    EXPECT_GE(psnr, referencePsnr - 0.5);
    EXPECT_LE(jpeg.size(), reference.size() * 11 / 10 + 64);
  }
}

TEST(JpegEncodeTest, RefusesWhatAJpegCannotHold) {
  std::string jpeg, error;
  EXPECT_FALSE(tavdv::EncodeJpeg(tavdv::RgbImage(), 80, &jpeg, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(tavdv::EncodeJpeg(Picture(70000, 1, false), 80, &jpeg, &error));
}

}  // namespace
