// tavdv frame over ranges: which files it writes, in what order it reports them, what they
// hold (the library's pictures and DV's pixel aspect), and that it writes over nothing
// unless told to.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::RunTool;

std::string Numbered(const std::string& pattern, int64_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "%05lld", static_cast<long long>(n));
  std::string path = pattern;
  path.replace(path.find("%05d"), 4, name);
  return path;
}

// The pHYs chunk's pixels per unit (x, y) and unit; {0, 0, -1} when there is none.
struct Phys {
  uint32_t x = 0;
  uint32_t y = 0;
  int unit = -1;
};
Phys ReadPhys(const std::string& path) {
  const std::vector<uint8_t> png = testpaths::ReadAll(path);
  auto word = [&png](size_t at) {
    return (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
           (uint32_t{png[at + 2]} << 8) | png[at + 3];
  };
  Phys phys;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = word(at);
    const std::string type(png.begin() + at + 4, png.begin() + at + 8);
    if (type == "pHYs" && length == 9 && at + 17 <= png.size()) {
      phys.x = word(at + 8);
      phys.y = word(at + 12);
      phys.unit = png[at + 16];
      break;
    }
    at += 12 + length;
  }
  return phys;
}

TEST(ToolFrameRangeTest, RangesAndStepsWriteTheirFramesInOrder) {
  const std::string path = testpaths::TestData("pal_48k.dv");  // 25 frames
  const std::string pattern = testpaths::Scratch("range_%05d.png");
  const auto run = RunTool({"frame", path, "3-7", "20", "22-", "--every", "2", "-o", pattern});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<int64_t> written = {3, 5, 7, 20, 22, 24};
  const std::vector<std::string> lines = tooltest::Lines(run.out);
  ASSERT_EQ(lines.size(), written.size()) << run.out;

  tooltest::LibraryDecoder library(path);
  ASSERT_TRUE(library.Ok());
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string file = Numbered(pattern, written[i]);
    EXPECT_EQ(lines[i], "frame " + std::to_string(written[i]) + " -> " + file + " (720x576)");
    const tooltest::Png png = tooltest::ReadPng(file);
    ASSERT_TRUE(png.ok) << png.problem;
    EXPECT_TRUE(png.pixels == library.Frame(written[i], TAV_PIXEL_RGB24, 3)) << file;
  }
  for (int64_t skipped : {4, 6, 8, 21, 23}) {
    EXPECT_FALSE(testpaths::Exists(Numbered(pattern, skipped))) << skipped;
  }
}

// -q: the files and nothing on standard output; on a terminal, a progress bar in place of the
// lines, cleared at the end.
TEST(ToolFrameRangeTest, QuietExportWritesEveryFileAndOnATerminalShowsABar) {
  const std::string path = testpaths::TestData("pal_48k.dv");
  const std::string pattern = testpaths::Scratch("quiet_%05d.png");
  const auto run = RunTool({"frame", path, "0-24", "-q", "-y", "-o", pattern});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  for (int64_t n = 0; n <= 24; ++n) {
    EXPECT_TRUE(tooltest::ReadPng(Numbered(pattern, n)).ok) << n;
    std::remove(Numbered(pattern, n).c_str());
  }

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TAVDV_TOOL_PATH, TAVDV_TOOL_PATH, "frame", path.c_str(), "0-24", "-q", "-y", "-o",
            pattern.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string seen;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    struct pollfd poller = {master, POLLIN, 0};
    if (::poll(&poller, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the child has closed the terminal
    seen.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  for (int64_t n = 0; n <= 24; ++n) std::remove(Numbered(pattern, n).c_str());
  ASSERT_TRUE(WIFEXITED(status)) << seen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  EXPECT_NE(seen.find('%'), std::string::npos) << seen;
  EXPECT_EQ(seen.find("frame 0 ->"), std::string::npos) << seen;
  // The last thing drawn clears the line.
  EXPECT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
}

TEST(ToolFrameRangeTest, PixelAspectIsDvsForEachSystemAndShape) {
  struct Case {
    const char* file;
    uint32_t x, y;  // pixels per unit: y / x is the pixel aspect
  };
  const Case cases[] = {
      {"ntsc_48k.dv", 11, 10},   // 10:11
      {"ntsc_wide.dv", 33, 40},  // 40:33
      {"pal_48k.dv", 54, 59},    // 59:54
      {"pal_wide.dv", 81, 118},  // 118:81
      {"dv50_625_audio.dv", 81, 118},
      // 100 Mb/s: stored narrower than the 1920 or 1280 square pixels shown.
      {"dv100_1080_60_cut.dv", 2, 3},  // 3:2
      {"dv100_1080_50_cut.dv", 3, 4},  // 4:3
      {"dv100_720_60_cut.dv", 3, 4},   // 4:3
  };
  for (const Case& c : cases) {
    const std::string out = testpaths::Scratch(std::string("aspect_") + c.file + ".png");
    const auto run = RunTool({"frame", testpaths::TestData(c.file), "1", "-o", out});
    ASSERT_EQ(run.exitCode, 0) << c.file << "\n" << run.err;
    const Phys phys = ReadPhys(out);
    EXPECT_EQ(phys.x, c.x) << c.file;
    EXPECT_EQ(phys.y, c.y) << c.file;
    EXPECT_EQ(phys.unit, 0) << c.file;  // an aspect, not a size
  }
}

TEST(ToolFrameRangeTest, WritesOverAnExistingFileOnlyWithYes) {
  const std::string path = testpaths::TestData("ntsc_48k.dv");
  const std::string pattern = testpaths::Scratch("keep_%05d.png");
  const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p'};
  testpaths::WriteAll(Numbered(pattern, 4), kept);

  const auto refused = RunTool({"frame", path, "0-9", "-o", pattern});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("exists"), std::string::npos) << refused.err;
  EXPECT_TRUE(testpaths::ReadAll(Numbered(pattern, 4)) == kept);
  EXPECT_FALSE(testpaths::Exists(Numbered(pattern, 0))) << "wrote before refusing";

  const auto raw = RunTool({"frame", path, "4", "-o", Numbered(pattern, 4), "--format", "raw"});
  EXPECT_EQ(raw.exitCode, 2);
  EXPECT_TRUE(testpaths::ReadAll(Numbered(pattern, 4)) == kept);

  const auto forced = RunTool({"frame", path, "0-9", "-o", pattern, "-y"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_TRUE(tooltest::ReadPng(Numbered(pattern, 4)).ok);
}

TEST(ToolFrameRangeTest, BadRangesAreUsageErrors) {
  const std::string path = testpaths::TestData("pal_48k.dv");
  const std::string out = testpaths::Scratch("bad_%05d.png");
  const std::vector<std::vector<std::string>> cases = {
      {"7-3"}, {"-3"}, {"a-b"}, {"3-x"}, {"0-4", "--every", "0"}, {"20-25"}, {"30-"},
  };
  for (const std::vector<std::string>& frames : cases) {
    std::vector<std::string> args = {"frame", path};
    args.insert(args.end(), frames.begin(), frames.end());
    args.insert(args.end(), {"-o", out});
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 1) << frames[0] << "\n" << run.err;
    EXPECT_TRUE(run.out.empty()) << frames[0] << ": " << run.out;
  }
}

}  // namespace
