// tavdv frame: the PNG files decode to the picture size and hold the library's frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::LibraryDecoder;
using tooltest::ReadPng;
using tooltest::RunTool;

// The library's frame n in an RGB or BGR(A) format, as the RGB rows a PNG holds.
std::vector<uint8_t> LibraryRgb(LibraryDecoder* library, int64_t n, uint32_t format) {
  const bool alpha = format == TAV_PIXEL_BGRA32 || format == TAV_PIXEL_RGBA32;
  const bool bgr = format == TAV_PIXEL_BGR24 || format == TAV_PIXEL_BGRA32;
  const uint32_t step = alpha ? 4 : 3;
  const std::vector<uint8_t> picture = library->Frame(n, format, step);
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + step <= picture.size(); i += step) {
    rgb.push_back(picture[i + (bgr ? 2 : 0)]);
    rgb.push_back(picture[i + 1]);
    rgb.push_back(picture[i + (bgr ? 0 : 2)]);
  }
  return rgb;
}

struct FrameCase {
  const char* file;
  std::vector<std::string> frames;
  const char* format;  // nullptr: the default
  uint32_t libraryFormat;
  uint32_t pulldown;
  bool realSample = false;  // one of the camcorder samples beside the repository
};

TEST(ToolFrameTest, PngFilesHoldTheLibrarysFrames) {
  const std::vector<FrameCase> cases = {
      {"ntsc_48k.dv", {"0", "17", "29"}, nullptr, TAV_PIXEL_RGB24, 0},
      {"pal_48k.dv", {"3"}, "bgra", TAV_PIXEL_BGRA32, 0},
      {"pal_wide.dv", {"4"}, "1", TAV_PIXEL_BGR24, 0},
      {"film24_phase0.dv", {"1", "3"}, "rgba", TAV_PIXEL_RGBA32, 16},
      {"film24_phase2.dv", {"2"}, nullptr, TAV_PIXEL_RGB24, 18},
      {"jj_dv-toolbox_sony_good_quality.dv", {"0", "4"}, nullptr, TAV_PIXEL_RGB24, 0, true},
      {"jj_video-tools_sony_head_clog.dv", {"0"}, "bgr24", TAV_PIXEL_BGR24, 0, true},
  };
  for (const FrameCase& c : cases) {
    const std::string path = c.realSample ? testpaths::Sample(c.file) : testpaths::TestData(c.file);
    const std::string pattern = testpaths::Scratch(std::string("frame_") + c.file + "_%05d.png");
    std::vector<std::string> args = {"frame", path};
    args.insert(args.end(), c.frames.begin(), c.frames.end());
    args.insert(args.end(), {"-o", pattern});
    if (c.format != nullptr) args.insert(args.end(), {"--format", c.format});
    if (c.pulldown != 0) args.insert(args.end(), {"--pulldown", std::to_string(c.pulldown)});
    const auto run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << c.file << "\n" << run.err;
    EXPECT_EQ(tooltest::Lines(run.out).size(), c.frames.size()) << run.out;

    LibraryDecoder library(path, c.pulldown);
    ASSERT_TRUE(library.Ok()) << c.file;
    for (const std::string& frame : c.frames) {
      char name[16];
      std::snprintf(name, sizeof name, "%05d", std::stoi(frame));
      std::string file = pattern;
      file.replace(file.find("%05d"), 4, name);
      const tooltest::Png png = ReadPng(file);
      ASSERT_TRUE(png.ok) << png.problem;
      EXPECT_EQ(png.width, library.Video().imageWidth) << file;
      EXPECT_EQ(png.height, library.Video().imageHeight) << file;
      EXPECT_EQ(png.colorType, 2) << file;  // RGB
      EXPECT_EQ(png.bitDepth, 8) << file;
      const std::vector<uint8_t> expected =
          LibraryRgb(&library, std::stoll(frame), c.libraryFormat);
      ASSERT_FALSE(expected.empty()) << file;
      EXPECT_TRUE(png.pixels == expected) << c.file << " frame=" << frame;
    }
  }
}

// The tool's own conversion of YUV to RGB for the PNG takes the decoder's matrix: BT.601 for 25
// and 50 Mb/s pictures, BT.709 for 100 Mb/s ones.
TEST(ToolFrameTest, YuvFormatsComeOutCloseToTheRgbPicture) {
  struct Case {
    const char* file;
    int64_t frame;
  };
  for (const Case& c :
       {Case{"pal_48k.dv", 5}, Case{"dv50_525_cut.dv", 1}, Case{"dv100_720_60_cut.dv", 1}}) {
    const std::string path = testpaths::TestData(c.file);
    LibraryDecoder library(path);
    ASSERT_TRUE(library.Ok()) << path;
    const std::vector<uint8_t> rgb = LibraryRgb(&library, c.frame, TAV_PIXEL_RGB24);
    for (const char* format : {"yuy2", "uyvy", "i420", "yv12"}) {
      const std::string out =
          testpaths::Scratch(std::string("frame_yuv_") + c.file + format + ".png");
      const auto run =
          RunTool({"frame", path, std::to_string(c.frame), "-o", out, "--format", format});
      ASSERT_EQ(run.exitCode, 0) << c.file << " " << format << "\n" << run.err;
      const tooltest::Png png = ReadPng(out);
      ASSERT_TRUE(png.ok) << png.problem;
      ASSERT_EQ(png.pixels.size(), rgb.size()) << c.file << " " << format;
      double total = 0;
      for (size_t i = 0; i < rgb.size(); ++i) total += std::abs(png.pixels[i] - rgb[i]);
      // Chroma subsampling and rounding only: a swapped plane, a shifted row or the other
      // matrix is far off.
      EXPECT_LT(total / rgb.size(), 6.0) << c.file << " " << format;
    }
  }
}

TEST(ToolFrameTest, RawFormatWritesTheFramesDvBytes) {
  const std::string path = testpaths::TestData("ntsc_48k.dv");
  const std::string out = testpaths::Scratch("frame_raw.dv");
  const auto run = RunTool({"frame", path, "4", "-o", out, "--format", "raw"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint8_t> all = testpaths::ReadAll(path);
  const std::vector<uint8_t> expected(all.begin() + 4 * 120000, all.begin() + 5 * 120000);
  EXPECT_TRUE(testpaths::ReadAll(out) == expected);
}

TEST(ToolFrameTest, UnwritableOutputIsACannotWriteError) {
  const auto run =
      RunTool({"frame", testpaths::TestData("ntsc_48k.dv"), "0", "-o", "/nonexistent-dir/x.png"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("cannot write the PNG"), std::string::npos) << run.err;
}

}  // namespace
