// tavdv --pulldown: auto (the cadence found, segment by segment) and a cycle position 0 to 4,
// on info, frame and scenes, with a tape of three recordings: 45 frames of video, film A from
// cycle position 3, film B restarting at position 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::LibraryDecoder;
using tooltest::RunTool;

const char kTape[] = "three_part.dv";

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ToolPulldownTest, InfoPrintsTheSegmentsFound) {
  const auto json = RunTool({"info", testpaths::TestData(kTape), "--json", "--pulldown", "auto"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(JsonIntegers(json.out, "firstFrame"), (std::vector<int64_t>{0, 45, 92})) << json.out;
  EXPECT_EQ(JsonIntegers(json.out, "lastFrame"), (std::vector<int64_t>{44, 91, 140}));
  EXPECT_EQ(JsonIntegers(json.out, "phase"), (std::vector<int64_t>{3, 1}));  // video: null
  EXPECT_NE(json.out.find("\"phase\": null"), std::string::npos);
  // Served: the 45 video frames, then the film frames of each film, numbered on.
  const std::vector<int64_t> first = JsonIntegers(json.out, "firstServed");
  const std::vector<int64_t> served = JsonIntegers(json.out, "served");
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(served.size(), 3u);
  EXPECT_EQ(first, (std::vector<int64_t>{0, 45, 45 + served[1]}));
  EXPECT_EQ(JsonIntegers(json.out, "filmFrames"),
            std::vector<int64_t>{served[0] + served[1] + served[2]});
  const auto text = RunTool({"info", testpaths::TestData(kTape), "--pulldown", "auto"});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("cadence:       3 segments, found from the pictures"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("frames 45-91: film from cycle position 3"), std::string::npos)
      << text.out;

  // No film in it: no film frames, and why.
  const auto video = RunTool({"info", testpaths::TestData("video60i.dv"), "--pulldown", "auto"});
  ASSERT_EQ(video.exitCode, 0) << video.err;
  EXPECT_NE(video.out.find("film frames:   none: no 2:3 cadence found"), std::string::npos)
      << video.out;
  // A position given: the film frames of that position.
  const auto given =
      RunTool({"info", testpaths::TestData("cadence_phase3.dv"), "--json", "--pulldown", "3"});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_EQ(JsonIntegers(given.out, "filmFrames"), std::vector<int64_t>{23});
  EXPECT_NE(given.out.find("\"found\": false"), std::string::npos) << given.out;
}

// The wider systems: 1080/60i and 50 Mb/s 525/60 film is served as film frames; 720p and
// 50 Hz material carry no pulldown, and the tool says why.
TEST(ToolPulldownTest, InfoOnEverySystem) {
  struct Case {
    const char* file;
    const char* pulldown;
    std::vector<const char*> mustSay;
  };
  const Case cases[] = {
      {"film24_1080_phase3.dv",
       "auto",
       {"film frames:   11 at 24000/1001", "frames 0-12: film from cycle position 3"}},
      {"film24_dv50_phase0.dv", "16", {"film frames:   13 at 24000/1001"}},
      {"dv100_720p.dv", "auto", {"film frames:   none: 720p is progressive"}},
      {"dv100_1080_50.dv", "0", {"film frames:   none: 50 Hz material carries no 2:3 pulldown"}},
      {"pal_48k.dv", "auto", {"film frames:   none: 50 Hz material carries no 2:3 pulldown"}},
  };
  for (const Case& c : cases) {
    const auto run = RunTool({"info", testpaths::TestData(c.file), "--pulldown", c.pulldown});
    ASSERT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    for (const char* text : c.mustSay) {
      EXPECT_NE(run.out.find(text), std::string::npos) << c.file << ":\n" << run.out;
    }
  }
}

// Film frames of the tape, written as PNG, are the film's own frames: film A's recording
// begins with film frame 3, film B's with film frame 2.
TEST(ToolPulldownTest, FrameServesFilmFramesAcrossSegments) {
  const std::string pattern = testpaths::Scratch("pulldown_%d.png");
  const auto run = RunTool({"frame", testpaths::TestData(kTape), "10", "45", "47", "60", "82", "83",
                            "100", "-o", pattern, "--pulldown", "auto"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  LibraryDecoder tape(testpaths::TestData(kTape));
  LibraryDecoder filmA(testpaths::TestData("three_part_filmA_ref.dv"));
  LibraryDecoder filmB(testpaths::TestData("three_part_filmB_ref.dv"));
  ASSERT_TRUE(tape.Ok() && filmA.Ok() && filmB.Ok());
  struct Case {
    int64_t served;
    LibraryDecoder* source;
    int64_t frame;
  };
  const Case cases[] = {{10, &tape, 10},  {45, &filmA, 3}, {47, &filmA, 5},  {60, &filmA, 18},
                        {82, &filmA, 40}, {83, &filmB, 2}, {100, &filmB, 19}};
  for (const Case& c : cases) {
    std::string file = pattern;
    file.replace(file.find("%d"), 2, std::to_string(c.served));
    const tooltest::Png png = tooltest::ReadPng(file);
    ASSERT_TRUE(png.ok) << file << ": " << png.problem;
    const std::vector<uint8_t> original = c.source->Frame(c.frame, TAV_PIXEL_RGB24, 3);
    EXPECT_GE(Psnr(png.pixels, original), 30.0) << "served " << c.served;
  }
  const auto past =
      RunTool({"frame", testpaths::TestData(kTape), "122", "-o", pattern, "--pulldown", "auto"});
  EXPECT_EQ(past.exitCode, 1);
  EXPECT_NE(past.err.find("it holds 122 film frames"), std::string::npos) << past.err;
}

TEST(ToolPulldownTest, ScenesCountFilmFrames) {
  const auto run = RunTool({"scenes", testpaths::TestData(kTape), "--json", "--pulldown", "auto"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The cut from video to film A lies at source frame 45, which is served frame 45 too.
  const std::vector<int64_t> frames = JsonIntegers(run.out, "frame");
  ASSERT_GE(frames.size(), 2u) << run.out;
  EXPECT_EQ(frames[0], 0);
  EXPECT_EQ(frames[1], 45);
  EXPECT_EQ(JsonIntegers(run.out, "to"), std::vector<int64_t>{121});
  EXPECT_EQ(JsonIntegers(run.out, "num"), std::vector<int64_t>{24000});
  const auto range = RunTool({"scenes", testpaths::TestData(kTape), "--json", "--pulldown", "auto",
                              "--from", "50", "--to", "100"});
  ASSERT_EQ(range.exitCode, 0) << range.err;
  EXPECT_EQ(JsonIntegers(range.out, "frame").front(), 50);
}

TEST(ToolPulldownTest, RefusesWhatCannotBeServed) {
  const std::string dv = testpaths::TestData(kTape);
  const std::string png = testpaths::Scratch("refused.png");
  struct Case {
    std::vector<std::string> args;
    const char* mustSay;
  };
  const Case cases[] = {
      {{"frame", dv, "0", "-o", png, "--format", "raw", "--pulldown", "auto"},
       "--format raw cannot be used with --pulldown"},
      // Refused before the file is opened.
      {{"frame", "/nonexistent.dv", "0", "-o", png, "--format", "raw", "--pulldown", "16"},
       "--format raw cannot be used with --pulldown"},
      {{"info", dv, "--pulldown", "5"}, "--pulldown: expected auto, a cycle position 0 to 4"},
      {{"scenes", dv, "--pulldown", "-1"}, "--pulldown: expected auto"},
  };
  for (const Case& c : cases) {
    const auto run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.mustSay;
    EXPECT_NE(run.err.find(c.mustSay), std::string::npos) << run.err;
  }
}

}  // namespace
