// The tool's PNG writer read back by libpng: every row filter and its choice must give back
// the exact pixels, at the zlib levels the tool uses, with and without the aspect chunk.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/tool/tool_support.h"
#include "tools/tavdv/png_writer.h"

namespace {

// Smooth ramps (where Up, Average and Paeth win), noise (None), stripes (Sub), sums of small
// column and row terms (Paeth's ties) and a flat band,
// so that the filtered picture takes every filter somewhere. Wide enough for several IDAT
// chunks.
std::vector<uint8_t> TestPicture(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      noise = noise * 1103515245u + 12345u;
      switch ((y / 8) % 5) {
        case 0:
          p[0] = static_cast<uint8_t>(x + y);
          p[1] = static_cast<uint8_t>(2 * x);
          p[2] = static_cast<uint8_t>(y * 3);
          break;
        case 1:
          p[0] = p[1] = p[2] = static_cast<uint8_t>(noise >> 24);
          break;
        case 2:
          p[0] = static_cast<uint8_t>((x % 3) * 90);
          p[1] = 200;
          p[2] = static_cast<uint8_t>(x);
          break;
        case 3:
          // Small values summed from the column and the row: Paeth's ties between its
          // neighbours.
          p[0] = static_cast<uint8_t>(((x * 7919u) >> 3) % 4 + ((y * 104729u) >> 2) % 4);
          p[1] = static_cast<uint8_t>((x * x) % 5 + y % 3);
          p[2] = static_cast<uint8_t>(noise >> 30);
          break;
        default:
          p[0] = 17;
          p[1] = 34;
          p[2] = 51;
          break;
      }
    }
  }
  return rgb;
}

TEST(PngWriterTest, ReadsBackExactlyWithEveryFilterAndLevel) {
  constexpr uint32_t kWidth = 301, kHeight = 97;
  const std::vector<uint8_t> rgb = TestPicture(kWidth, kHeight);
  struct Case {
    int level;
    bool filter;
    uint32_t aspectX, aspectY;
  };
  for (const Case& c :
       {Case{1, false, 10, 11}, Case{6, true, 0, 0}, Case{0, true, 40, 33}, Case{9, false, 0, 0}}) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.filter ? " filtered" : ""));
    const std::string path = testpaths::Scratch("png_writer_test.png");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    tavdv::PngOptions options;
    options.zlibLevel = c.level;
    options.filterRows = c.filter;
    options.pixelsPerUnitX = c.aspectX;
    options.pixelsPerUnitY = c.aspectY;
    std::string error;
    const bool ok = tavdv::WritePngRgb(
        file, kWidth, kHeight,
        [&](uint32_t y) { return &rgb[static_cast<size_t>(y) * kWidth * 3]; }, &error, options);
    std::fclose(file);
    ASSERT_TRUE(ok) << error;
    const tooltest::Png png = tooltest::ReadPng(path);
    ASSERT_TRUE(png.ok) << png.problem;
    EXPECT_EQ(png.width, kWidth);
    EXPECT_EQ(png.height, kHeight);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_TRUE(png.pixels == rgb);
  }
}

TEST(PngWriterTest, RefusesAnEmptyPicture) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string error;
  EXPECT_FALSE(tavdv::WritePngRgb(
      file, 0, 10, [](uint32_t) { return nullptr; }, &error));
  EXPECT_FALSE(error.empty());
  std::fclose(file);
}

}  // namespace
