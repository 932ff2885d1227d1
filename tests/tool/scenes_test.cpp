// tavdv scenes: the list equals the library's, timecodes are SMPTE (drop-frame at 29.97), the
// contact sheet decodes, and a run on a terminal shows progress and stops cleanly on Ctrl-C.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::LibraryDecoder;
using tooltest::RunTool;

struct ScenesCase {
  const char* file;
  int64_t from;
  int64_t to;  // -1: the last frame
  uint32_t sensitivity;
};

TEST(ToolScenesTest, JsonAndCsvListTheLibrarysScenes) {
  const ScenesCase cases[] = {
      {"scene_cuts.dv", 0, -1, 5},       {"scene_cuts.dv", 50, 300, 8},
      {"scene_cuts_pal.dv", 0, -1, 5},   {"demo_clip.dv", 0, -1, 5},
      {"ntsc_48k.dv", 3, 20, 0},         {"dv100_1080_60_cut.dv", 0, -1, 5},
      {"dv100_720_60_cut.dv", 0, -1, 5},
  };
  for (const ScenesCase& c : cases) {
    const std::string path = testpaths::TestData(c.file);
    LibraryDecoder library(path);
    ASSERT_TRUE(library.Ok()) << c.file;
    const int64_t to = c.to >= 0 ? c.to : library.Video().frameCount - 1;
    uint32_t status = 0;
    const std::vector<int64_t> expected = library.Scenes(c.from, to, c.sensitivity, &status);
    ASSERT_EQ(status, TAV_SCENE_COMPLETED) << c.file;
    ASSERT_FALSE(expected.empty()) << c.file;

    std::vector<std::string> args = {"scenes",        path,
                                     "--sensitivity", std::to_string(c.sensitivity),
                                     "--from",        std::to_string(c.from)};
    if (c.to >= 0) args.insert(args.end(), {"--to", std::to_string(c.to)});
    const std::string context = std::string(c.file) + " " + std::to_string(c.from) + "-" +
                                std::to_string(to) + " s=" + std::to_string(c.sensitivity);
    args.push_back("--json");
    const auto json = RunTool(args);
    ASSERT_EQ(json.exitCode, 0) << context << "\n" << json.err;
    EXPECT_EQ(json.err, "") << context;  // no progress bar off a terminal
    EXPECT_EQ(JsonIntegers(json.out, "frame"), expected) << context;
    const std::vector<int64_t> lengths = JsonIntegers(json.out, "length");
    ASSERT_EQ(lengths.size(), expected.size()) << context;
    for (size_t i = 0; i < expected.size(); ++i) {
      const int64_t next = i + 1 < expected.size() ? expected[i + 1] : to + 1;
      EXPECT_EQ(lengths[i], next - expected[i]) << context << " scene=" << i;
    }

    args.back() = "--csv";
    const auto csv = RunTool(args);
    ASSERT_EQ(csv.exitCode, 0) << context;
    const auto lines = tooltest::Lines(csv.out);
    ASSERT_EQ(lines.size(), expected.size() + 1) << csv.out;
    EXPECT_EQ(lines[0].rfind("Scene Number,Start Frame,Start Timecode,", 0), 0u) << lines[0];
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(
          lines[i + 1].rfind(std::to_string(i + 1) + "," + std::to_string(expected[i]) + ",", 0),
          0u)
          << context << "\n"
          << lines[i + 1];
    }
  }
}

// A file whose first frame is a real DV frame and whose other frames are a hole of zeros:
// as many frames as wanted without the disk space.
std::string SparseClip(const std::string& name, const std::string& source, uint32_t frameSize,
                       int64_t frames) {
  std::string path = testpaths::Scratch(name);
  std::vector<uint8_t> bytes = testpaths::ReadAll(testpaths::TestData(source));
  bytes.resize(frameSize);
  testpaths::WriteAll(path, bytes);
  EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(frameSize) * frames), 0);
  return path;
}

// The overviews find the cut of a 1080- or 720-line recording as the library does, with no
// note.
TEST(ToolScenesTest, OverviewsFindTheScenesOfOneHundredMegabitFrames) {
  for (const char* name : {"dv100_1080_60_cut", "dv100_720_60_cut"}) {
    const std::string path = testpaths::TestData(std::string(name) + ".dv");
    const std::string out = testpaths::Scratch(std::string("catalog_") + name);
    const auto catalog = RunTool({"catalog", path, "-o", out});
    ASSERT_EQ(catalog.exitCode, 0) << name << "\n" << catalog.err;
    EXPECT_NE(catalog.out.find("1 recording, 0 damaged, 2 scenes"), std::string::npos)
        << name << "\n"
        << catalog.out;
    EXPECT_EQ(catalog.err, "") << name;
  }
}

TEST(ToolScenesTest, TimecodesAreSmpteWithDropFrameAt2997And5994) {
  const std::string ntsc = SparseClip("sparse_timecode_ntsc.dv", "ntsc_48k.dv", 120000, 20000);
  const std::string pal = SparseClip("sparse_timecode_pal.dv", "pal_48k.dv", 144000, 90001);
  const std::string p720 = SparseClip("sparse_timecode_720.dv", "dv100_720p.dv", 240000, 36000);
  struct TimecodeCase {
    const std::string* file;
    int64_t frame;
    const char* timecode;
  };
  const TimecodeCase cases[] = {
      {&ntsc, 29, "00:00:00;29"},    {&ntsc, 1799, "00:00:59;29"},  {&ntsc, 1800, "00:01:00;02"},
      {&ntsc, 3598, "00:02:00;02"},  {&ntsc, 17981, "00:09:59;29"}, {&ntsc, 17982, "00:10:00;00"},
      {&ntsc, 19781, "00:10:59;29"}, {&ntsc, 19782, "00:11:00;02"}, {&pal, 24, "00:00:00:24"},
      {&pal, 1500, "00:01:00:00"},   {&pal, 90000, "01:00:00:00"},  {&p720, 3599, "00:00:59;59"},
      {&p720, 3600, "00:01:00;04"},  {&p720, 35964, "00:10:00;00"},
  };
  for (const TimecodeCase& c : cases) {
    // Sensitivity 0 lists only the first frame of the range and reads nothing.
    const std::string frame = std::to_string(c.frame);
    const auto run = RunTool(
        {"scenes", *c.file, "--sensitivity", "0", "--from", frame, "--to", frame, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("\"timecode\": \"") + c.timecode + "\""), std::string::npos)
        << "frame=" << c.frame << "\n"
        << run.out;
  }
  std::remove(ntsc.c_str());
  std::remove(pal.c_str());
  std::remove(p720.c_str());
}

// A time from the file's start names the frame showing that instant, as seconds do; a time
// that is no clock's is refused.
TEST(ToolScenesTest, FromAndToTakeATimeFromTheStart) {
  const std::string pal = testpaths::TestData("pal_48k.dv");  // 25 frames at 25 frames/s
  struct TimeCase {
    const char* time;
    int64_t frame;  // -1: refused
  };
  const TimeCase cases[] = {
      {"00:00:00", 0}, {"00:00:00.4", 10}, {"0:00:00.960", 24},
      {"00:00:1", -1}, {"00:60:00", -1},   {"00:00:00.", -1},
  };
  for (const TimeCase& c : cases) {
    const auto run =
        RunTool({"scenes", pal, "--sensitivity", "0", "--from", c.time, "--to", c.time, "--json"});
    if (c.frame < 0) {
      EXPECT_EQ(run.exitCode, 1) << c.time << "\n" << run.out;
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << c.time << "\n" << run.err;
    const std::vector<int64_t> scenes = JsonIntegers(run.out, "frame");
    EXPECT_EQ(scenes, std::vector<int64_t>{c.frame}) << c.time << "\n" << run.out;
  }
}

// The mean difference of the thumbnail at (left, top) of a contact sheet from the averages of
// the blocks of the RGB24 frame it shrinks, over a grid of its pixels.
double ThumbnailDifference(const tooltest::Png& png, uint32_t left, uint32_t top,
                           const std::vector<uint8_t>& frame) {
  double difference = 0;
  for (uint32_t ty = 0; ty < 120; ty += 10) {
    for (uint32_t tx = 0; tx < 160; tx += 10) {
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        int n = 0;
        for (uint32_t sy = ty * 4; sy < ty * 4 + 4; ++sy) {
          for (uint32_t sx = tx * 720 / 160; sx < (tx + 1) * 720 / 160; ++sx, ++n) {
            sum += frame[(sy * 720 + sx) * 3 + ch];
          }
        }
        const uint8_t got = png.pixels[((top + ty) * png.width + left + tx) * 3 + ch];
        difference += std::abs(got - sum / n);
      }
    }
  }
  return difference / (12 * 16 * 3);
}

// The white pixels of the label under the thumbnail at (left, top).
int WhiteUnder(const tooltest::Png& png, uint32_t left, uint32_t top) {
  int white = 0;
  for (uint32_t y = top + 124; y < top + 138; ++y) {
    for (uint32_t x = left; x < left + 160; ++x) {
      const uint8_t* p = &png.pixels[(y * png.width + x) * 3];
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  }
  return white;
}

TEST(ToolScenesTest, ContactSheetHasAThumbnailAndTimecodePerScene) {
  const std::string path = testpaths::TestData("scene_cuts.dv");
  const std::string sheet = testpaths::Scratch("sheet.png");
  const auto run = RunTool({"scenes", path, "--json", "--sheet", sheet});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<int64_t> scenes = JsonIntegers(run.out, "frame");
  ASSERT_EQ(scenes.size(), 8u) << run.out;
  const tooltest::Png png = tooltest::ReadPng(sheet);
  ASSERT_TRUE(png.ok) << png.problem;
  // Four 160x120 thumbnails a row with 8-pixel margins; under each a 4 + 14 + 4 + 7 pixel label.
  const uint32_t tile = 120 + 4 + 14 + 4 + 7;
  EXPECT_EQ(png.width, 8u + 4 * (160 + 8));
  EXPECT_EQ(png.height, 8u + 2 * (tile + 8));

  LibraryDecoder library(path);
  ASSERT_TRUE(library.Ok());
  for (size_t i = 0; i < scenes.size(); ++i) {
    const uint32_t left = 8 + static_cast<uint32_t>(i % 4) * 168;
    const uint32_t top = 8 + static_cast<uint32_t>(i / 4) * (tile + 8);
    // The thumbnail is the scene's first frame shrunk 4.5 x 4: compare block averages.
    const std::vector<uint8_t> frame = library.Frame(scenes[i], TAV_PIXEL_RGB24, 3);
    ASSERT_FALSE(frame.empty());
    EXPECT_LT(ThumbnailDifference(png, left, top, frame), 3.0) << "scene=" << i;
    // The timecode is drawn in white under the thumbnail.
    EXPECT_GT(WhiteUnder(png, left, top), 100) << "scene=" << i;
  }
}

// The thumbnails of the wider kinds are decoded from their stored pictures, none drawn as
// one that could not be.
TEST(ToolScenesTest, ContactSheetOfEachKindDecodesItsThumbnails) {
  for (const char* file : {"dv50_525_cut.dv", "dv100_1080_60_cut.dv", "dv100_720_60_cut.dv"}) {
    const std::string sheet = testpaths::Scratch(std::string("sheet_") + file + ".png");
    const auto run = RunTool({"scenes", testpaths::TestData(file), "--sheet", sheet});
    ASSERT_EQ(run.exitCode, 0) << file << "\n" << run.err;
    EXPECT_EQ(run.err.find("could not be decoded"), std::string::npos) << file << "\n" << run.err;
    EXPECT_TRUE(tooltest::ReadPng(sheet).ok) << file;
  }
}

// Runs the tool on a pseudo-terminal; after the progress bar shows, sends SIGINT.
TEST(ToolScenesTest, TerminalShowsProgressAndCtrlCStopsTheRunCleanly) {
  const std::string path = SparseClip("sparse_ctrl_c.dv", "ntsc_48k.dv", 120000, 100000);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TAVDV_TOOL_PATH, TAVDV_TOOL_PATH, "scenes", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  bool interrupted = false;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    struct pollfd poller = {master, POLLIN, 0};
    if (::poll(&poller, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // the child has closed the terminal
      seen.append(buffer, static_cast<size_t>(got));
    }
    if (!interrupted && seen.find("frames/s") != std::string::npos &&
        seen.find("left") != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  std::remove(path.c_str());
  ASSERT_TRUE(interrupted) << "no progress bar seen:\n" << seen;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal\n" << seen;
  EXPECT_EQ(WEXITSTATUS(status), 130) << seen;
  EXPECT_NE(seen.find('%'), std::string::npos) << seen;
  EXPECT_NE(seen.find("scene detection stopped by Ctrl-C"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("first frame"), std::string::npos) << seen;  // no list after a stop
}

}  // namespace
