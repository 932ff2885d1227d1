// The tool on DV as it comes: containers and raw captures that begin mid-frame, rewrap back to
// a raw file byte for byte, standard input for the commands that read straight through, and
// the mixed-system sample described stretch by stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::RunTool;

TEST(ToolContainersTest, RewrapGivesTheRawFileBackByteForByte) {
  const std::vector<uint8_t> clean = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  // The buffer is filled with 0x5A throughout, then the clean file is copied over everything from
  // byte 777 on, which leaves 777 bytes of filler in front of the first frame.
  std::vector<uint8_t> garbage(777 + clean.size(), 0x5A);
  std::copy(clean.begin(), clean.end(), garbage.begin() + 777);
  const std::string capture = testpaths::Scratch("garbage_first.dv");
  testpaths::WriteAll(capture, garbage);
  for (const std::string& in :
       {testpaths::TestData("ntsc_48k.avi"), testpaths::TestData("ntsc_48k.mov"),
        testpaths::TestData("ntsc_48k.mkv"), capture}) {
    const std::string out = testpaths::Scratch("rewrapped.dv");
    // Every pass writes to the same name, so -y is needed: without it an existing output is
    // refused, as RewrapFollowsTheOutputRules checks.
    const auto run = RunTool({"rewrap", in, "-o", out, "-y"});
    ASSERT_EQ(run.exitCode, 0) << in << "\n" << run.err;
    // 30 frames of 120000 bytes make 3600000. The filler in front of the raw capture must not be
    // counted.
    EXPECT_NE(run.out.find("30 frames (3600000 bytes)"), std::string::npos) << run.out;
    // Compared inside EXPECT_TRUE so that a failure prints the input's name and not the bytes.
    EXPECT_TRUE(testpaths::ReadAll(out) == clean) << in;
  }
  // The mixed-system sample: each frame at its own size, so the file comes back whole.
  const std::string mixed = testpaths::Sample("qtavplayer_1.dv");
  // By the stretches that info reports for this sample, 9 frames of 144000 bytes and 10 of 120000
  // bytes make 2496000. One fixed frame size for the whole file would lose its place at frame 9.
  const std::string out = testpaths::Scratch("mixed.dv");
  ASSERT_EQ(RunTool({"rewrap", mixed, "-o", out}).exitCode, 0);
  EXPECT_TRUE(testpaths::ReadAll(out) == testpaths::ReadAll(mixed));
}

TEST(ToolContainersTest, ScenesOfAContainerAreTheRawFilesScenes) {
  // The scene scan reads frames on a thread of its own, through the same frame index.
  auto scenes = [](const std::string& path) {
    const auto run = RunTool({"scenes", path, "--csv"});
    // An EXPECT and not an ASSERT, because the lambda returns a value and a fatal assertion can
    // only be used where the function returns void.
    EXPECT_EQ(run.exitCode, 0) << path << "\n" << run.err;
    return run.out;
  };
  const std::string raw = scenes(testpaths::TestData("scene_cuts.dv"));
  // The outputs are compared whole, so the CSV may hold nothing that depends on the file's name or
  // its container.
  EXPECT_EQ(scenes(testpaths::TestData("scene_cuts.mkv")), raw);
  // Two outputs without any scenes would also be equal; this makes sure there was something to
  // compare.
  EXPECT_GT(tooltest::Lines(raw).size(), 2u) << raw;
}

TEST(ToolContainersTest, RewrapFollowsTheOutputRules) {
  const std::string in = testpaths::TestData("pal_48k.mov");
  const std::string out = testpaths::Scratch("kept.dv");
  // Three known bytes, so that any write to the file shows up in the comparisons below.
  testpaths::WriteAll(out, {1, 2, 3});
  const auto refused = RunTool({"rewrap", in, "-o", out});
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_TRUE(testpaths::ReadAll(out) == std::vector<uint8_t>({1, 2, 3}));
  // Here -y allows replacing the file, but input and output are the same one. Opening the output
  // for writing would empty the input, so the bytes must survive whatever the reason given for the
  // refusal.
  const auto self = RunTool({"rewrap", out, "-o", out, "-y"});
  EXPECT_NE(self.exitCode, 0);
  EXPECT_TRUE(testpaths::ReadAll(out) == std::vector<uint8_t>({1, 2, 3}));
  // Rewrap writes raw DV, so a container's extension is turned down, and before a file of that
  // name is created.
  const auto named = RunTool({"rewrap", in, "-o", testpaths::Scratch("out.avi")});
  EXPECT_NE(named.exitCode, 0);
  EXPECT_NE(named.err.find("name the file with .dv"), std::string::npos) << named.err;
  EXPECT_FALSE(testpaths::Exists(testpaths::Scratch("out.avi")));
}

TEST(ToolContainersTest, SequentialCommandsReadStandardInput) {
  const std::string avi = testpaths::TestData("ntsc_48k.avi");
  // "-" stands for standard input, and the last argument to RunTool names the file that is fed to
  // it.
  const auto info = RunTool({"info", "-", "--json"}, 120, avi);
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("\"container\": \"avi\""), std::string::npos) << info.out;
  // The comparison is with a list of one, so the key "frames" must occur once in the JSON and hold
  // 30.
  EXPECT_EQ(tooltest::JsonIntegers(info.out, "frames"), std::vector<int64_t>{30});
  const auto check = RunTool({"check", "-"}, 120, avi);
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("-: 30 frames checked, 0 damaged"), std::string::npos) << check.out;
  const auto recordings = RunTool({"recordings", "-", "--json"}, 120, avi);
  EXPECT_EQ(recordings.exitCode, 0) << recordings.err;
  const auto empty = RunTool({"info", "-"});  // /dev/null: nothing at all
  EXPECT_NE(empty.exitCode, 0);
  EXPECT_NE(empty.err.find("empty"), std::string::npos) << empty.err;
}

TEST(ToolContainersTest, InfoSaysWhereTheFramesComeFrom) {
  const auto mov = RunTool({"info", testpaths::TestData("pal_48k.mov")});
  ASSERT_EQ(mov.exitCode, 0) << mov.err;
  EXPECT_NE(mov.out.find("container:     QuickTime, frames found by its sample tables"),
            std::string::npos)
      << mov.out;
  const auto mixed = RunTool({"info", testpaths::Sample("qtavplayer_1.dv")});
  ASSERT_EQ(mixed.exitCode, 0) << mixed.err;
  EXPECT_NE(mixed.out.find("systems:       2 stretches of one system\n"
                           "               frames 0-8: 625/50, 144000-byte frames\n"
                           "               frames 9-18: 525/60, 120000-byte frames"),
            std::string::npos)
      << mixed.out;
  EXPECT_EQ(mixed.err, "");  // no frame of the other system is left undecodable
  const std::vector<uint8_t> clean = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  const std::string cut = testpaths::Scratch("cut.dv");
  // Cutting 1000 bytes off the first frame leaves 120000 - 1000 = 119000 bytes of it. They cannot
  // be decoded as a frame, so the first whole frame begins after them.
  testpaths::WriteAll(cut, std::vector<uint8_t>(clean.begin() + 1000, clean.end()));
  const auto skipped = RunTool({"info", cut});
  EXPECT_NE(skipped.out.find("skipped:       119000 bytes before the first whole frame"),
            std::string::npos)
      << skipped.out;
  // A type-2 AVI's PCM track beside the DV audio: the same, or what differs.
  const auto same = RunTool({"info", testpaths::TestData("ntsc_48k.avi")});
  // 30 frames at 30000/1001 per second last 1.001 s, which at 48000 Hz is 48048 samples.
  EXPECT_NE(same.out.find("PCM track:     48000 Hz, 2 channels, 16-bit, 48048 samples: as the "
                          "DV audio"),
            std::string::npos)
      << same.out;
  const auto other = RunTool({"info", testpaths::TestData("ntsc_48k_other_pcm.avi")});
  EXPECT_NE(other.out.find(": differs from the DV audio (44100 Hz against 48000, 1 channel "
                           "against 2,"),
            std::string::npos)
      << other.out;
  const auto bad = RunTool({"info", testpaths::TestData("ntsc_48k.mkv"), "--json"});
  // Matroska frames are found by walking the clusters, where the QuickTime file above uses its
  // sample tables.
  EXPECT_NE(bad.out.find("\"frameIndex\": \"cluster-walk\""), std::string::npos) << bad.out;
}

}  // namespace
