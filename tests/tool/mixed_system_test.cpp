// A file with a frame of the other DV system inside: every requested frame is still tried and
// each failure reported, and info says that such frames are there; audio of a file that
// changes kind is served for its first kind's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::Lines;
using tooltest::RunTool;

// A 525/60 file whose frame 7 is the start of a 625/50 frame (see make_damaged_dv.sh).
std::string MixedFile() { return testpaths::TestData("damaged/pal_frame_inside.dv"); }

TEST(ToolMixedSystemTest, FramesAfterAFailingOneAreStillWritten) {
  const std::string pattern = testpaths::Scratch("mixed_%d.png");
  const auto run = RunTool({"frame", MixedFile(), "0", "7", "9", "7", "16", "-o", pattern});
  EXPECT_EQ(run.exitCode, 3) << run.err;  // the first failure's exit code
  const auto errors = Lines(run.err);
  ASSERT_EQ(errors.size(), 2u) << run.err;
  for (const std::string& line : errors) {
    EXPECT_NE(line.find("frame 7: damaged"), std::string::npos) << line;
    EXPECT_NE(line.find("TAV_E_ENGINE_SYSTEM_MISMATCH"), std::string::npos) << line;
  }
  for (const char* written : {"mixed_0.png", "mixed_9.png", "mixed_16.png"}) {
    EXPECT_TRUE(tooltest::ReadPng(testpaths::Scratch(written)).ok) << written;
  }
  EXPECT_FALSE(testpaths::Exists(testpaths::Scratch("mixed_7.png")));
}

TEST(ToolMixedSystemTest, InfoWarnsOfFramesOfTheOtherSystem) {
  for (const char* option : {"", "--json"}) {
    std::vector<std::string> args = {"info", MixedFile()};
    if (*option != 0) args.push_back(option);
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: 1 frame of the file begins with a 625/50 header, the "
                           "first at frame 7"),
              std::string::npos)
        << run.err;
  }
  const auto clean = RunTool({"info", testpaths::TestData("ntsc_48k.dv")});
  EXPECT_EQ(clean.exitCode, 0);
  EXPECT_EQ(clean.err, "");
}

// A capture of 50 Mb/s frames and then 25 Mb/s ones (two stretches of one system each): the
// audio of the first kind's frames as its own file gives it, in both modes, and silence for the
// frames of the other kind, not a failed read.
TEST(ToolMixedSystemTest, AudioOfTheFirstSystemsFramesAndSilenceForTheOthers) {
  const std::string dv50 = testpaths::TestData("dv50_525_audio.dv");
  std::vector<uint8_t> bytes = testpaths::ReadAll(dv50);
  const std::vector<uint8_t> dv25 = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  bytes.insert(bytes.end(), dv25.begin(), dv25.end());
  const std::string mixed = testpaths::Scratch("dv50_then_dv25.dv");
  testpaths::WriteAll(mixed, bytes);
  const std::string alone = testpaths::Scratch("dv50_alone.wav");
  ASSERT_EQ(RunTool({"audio", dv50, "-o", alone}).exitCode, 0);
  const std::vector<uint8_t> own = tooltest::ReadWav(alone).data;
  ASSERT_FALSE(own.empty());
  for (const char* mode : {"--frame-mode", ""}) {
    const std::string out = testpaths::Scratch(std::string("mixed_audio") + mode + ".wav");
    std::vector<std::string> args = {"audio", mixed, "-o", out};
    if (*mode != 0) args.push_back(mode);
    const auto run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << mode << "\n" << run.err;
    EXPECT_NE(run.err.find("silen"), std::string::npos) << mode << "\n" << run.err;
    const std::vector<uint8_t> data = tooltest::ReadWav(out).data;
    ASSERT_GT(data.size(), own.size()) << mode;
    EXPECT_TRUE(std::equal(own.begin(), own.end(), data.begin())) << mode;
    EXPECT_TRUE(std::all_of(data.begin() + own.size(), data.end(), [](uint8_t b) {
      return b == 0;
    })) << mode;
  }
}

}  // namespace
