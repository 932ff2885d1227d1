// tavdv merge through the real binary: three made passes of one capture, each damaged and
// dropping or repeating frames of its own, merged into the clean capture, with the report's
// counts; the output rules; passes of different tapes refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::RunTool;

constexpr size_t kFrame = 120000;

// Garbage with an error status in video blocks first..last of a sequence of frame f.
void DamageVideo(std::vector<uint8_t>* bytes, size_t f, uint32_t sequence, uint32_t first,
                 uint32_t last) {
  for (uint32_t n = first; n <= last; ++n) {
    uint8_t* frame = bytes->data() + f * kFrame;
    uint8_t* block = frame + sequence * 12000 + (7 + (n / 15) * 16 + n % 15) * 80;
    for (uint32_t i = 4; i < 80; ++i) block[i] = static_cast<uint8_t>(i * 37 + n);
    dvfixture::WriteVideoStatus(frame, sequence, n, 0xF);
  }
}

struct Passes {
  std::vector<uint8_t> clean;
  std::vector<std::string> paths;
};

// Pass 1 loses blocks of frame 5, pass 2 others of frame 5 and drops frames 8 and 9, pass 3
// repeats frame 20; all three lose the same block of frame 40.
Passes MakePasses() {
  Passes p;
  p.clean = testpaths::ReadAll(testpaths::TestData("damaged/base.dv"));
  std::vector<uint8_t> a = p.clean, b = p.clean, c = p.clean;
  DamageVideo(&a, 5, 1, 0, 29);
  DamageVideo(&a, 40, 7, 100, 100);
  DamageVideo(&b, 5, 1, 20, 59);
  DamageVideo(&b, 40, 7, 100, 100);
  DamageVideo(&c, 40, 7, 100, 100);
  b.erase(b.begin() + 8 * kFrame, b.begin() + 10 * kFrame);
  c.insert(c.begin() + 21 * kFrame, c.begin() + 20 * kFrame, c.begin() + 21 * kFrame);
  const std::vector<uint8_t>* made[] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    p.paths.push_back(testpaths::Scratch("merge_pass" + std::to_string(i + 1) + ".dv"));
    testpaths::WriteAll(p.paths.back(), *made[i]);
  }
  return p;
}

TEST(ToolMergeTest, ThreePassesGiveTheCleanCaptureAndTheReportCountsThem) {
  const Passes p = MakePasses();
  const std::string out = testpaths::Scratch("merged.dv");
  const auto run = RunTool({"merge", p.paths[0], p.paths[1], p.paths[2], "-o", out, "--json"});
  // Frame 40's block is lost in every pass: damage is left, exit code 5.
  ASSERT_EQ(run.exitCode, 5) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<uint8_t> merged = testpaths::ReadAll(out);
  ASSERT_EQ(merged.size(), p.clean.size());
  std::vector<uint8_t> expected = p.clean;
  DamageVideo(&expected, 40, 7, 100, 100);
  EXPECT_TRUE(merged == expected);
  EXPECT_EQ(JsonIntegers(run.out, "frames"), (std::vector<int64_t>{60, 58, 61, 60})) << run.out;
  // One frame is not pass 1's as it was: frame 5 (frame 40's block is pass 1's, by vote).
  EXPECT_EQ(JsonIntegers(run.out, "leftDamaged"), (std::vector<int64_t>{0}));
  EXPECT_EQ(JsonIntegers(run.out, "errorVideoBlocks"), (std::vector<int64_t>{31, 41, 1, 1}));
  EXPECT_EQ(JsonIntegers(run.out, "missingFrames"), (std::vector<int64_t>{0, 2, 0}));
  EXPECT_EQ(JsonIntegers(run.out, "repeatedFrames"), (std::vector<int64_t>{0, 0, 1}));
  EXPECT_EQ(JsonIntegers(run.out, "leftDamagedBlocks"), (std::vector<int64_t>{1}));
  // Frame 5: blocks 0..19 from pass 2, 20..29 from pass 3; frame 40 is pass 1's as it was.
  EXPECT_NE(run.out.find("{\"pass\": 2, \"frame\": 5, \"blocks\": {\"header\": 0, \"subcode\": "
                         "0, \"vaux\": 0, \"audio\": 0, \"video\": 20}}"),
            std::string::npos);
  EXPECT_NE(run.out.find("{\"pass\": 3, \"frame\": 5, \"blocks\": {\"header\": 0, \"subcode\": "
                         "0, \"vaux\": 0, \"audio\": 0, \"video\": 10}}"),
            std::string::npos);

  const auto check = RunTool({"check", out, "--json"});
  EXPECT_EQ(check.exitCode, 5);
  EXPECT_EQ(JsonIntegers(check.out, "badVideoBlocks"), (std::vector<int64_t>{1}));

  const auto text = RunTool({"merge", p.paths[0], p.paths[1], p.paths[2], "-o", out, "-y"});
  EXPECT_EQ(text.exitCode, 5);
  EXPECT_NE(text.out.find("pass 2 frame 5: 20 video"), std::string::npos) << text.out;
  const auto csv = RunTool({"merge", p.paths[0], p.paths[1], p.paths[2], "-o", out, "-y", "--csv"});
  EXPECT_EQ(csv.exitCode, 5);
  // Header, three passes, the merged file, and one row per pass holding frame 5.
  EXPECT_EQ(tooltest::Lines(csv.out).size(), 1u + 3 + 1 + 3) << csv.out;
}

TEST(ToolMergeTest, OutputRulesAndDifferentTapes) {
  const Passes p = MakePasses();
  const std::string out = testpaths::Scratch("kept.dv");
  testpaths::WriteAll(out, {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string other = testpaths::TestData("noise_ntsc.dv");
  // 50 Mb/s 525/60 and 720p/60 frames are both 240000 bytes: still another system.
  const std::string dv50 = testpaths::TestData("dv50_525_cut.dv");
  const std::string hd720 = testpaths::TestData("dv100_720_60_cut.dv");
  const Case cases[] = {
      {{"merge", p.paths[0], p.paths[1], "-o", out}, 2, "exists"},
      {{"merge", p.paths[0], p.paths[1], "-o", p.paths[1], "-y"}, 1, "input"},
      {{"merge", p.paths[0], other, "-o", out, "-y"},
       1,
       "not captures of one tape (another system, or none of the first frames of a pass is "
       "among those of "},
      {{"merge", dv50, hd720, "-o", out, "-y"},
       1,
       "nothing is written (TAVDV_E_MERGE_DIFFERENT_TAPES 0x10031)"},
      {{"merge", p.paths[0], "-o", out, "-y"}, 1, "merge"},
  };
  for (const Case& c : cases) {
    const auto run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(testpaths::ReadAll(out), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(testpaths::ReadAll(p.paths[1]).size(), p.clean.size() - 2 * kFrame);
}

}  // namespace
