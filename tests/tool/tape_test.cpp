// What the tape says, through the real tavdv binary: recordings, lossless split, the damage
// report, info's tape lines and scenes that know the recordings, on captures made from ffmpeg's
// frames with the fixture writer's packs and on the real camcorder samples.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using dvfixture::DateTime;
using tooltest::JsonIntegers;
using tooltest::RunTool;

using tapetest::Capture;
using tapetest::kFrame;
using tapetest::ThreeRecordings;
using tapetest::When;

TEST(ToolTapeTest, ThreeRecordingsAreListedSplitLosslesslyAndTheirDamageReported) {
  const Capture capture = ThreeRecordings();
  const std::string path = capture.Save("three_recordings.dv");

  const auto recordings = RunTool({"recordings", path, "--json"});
  ASSERT_EQ(recordings.exitCode, 0) << recordings.err;
  EXPECT_EQ(JsonIntegers(recordings.out, "first"), (std::vector<int64_t>{0, 30, 60}))
      << recordings.out;
  EXPECT_EQ(JsonIntegers(recordings.out, "last"), (std::vector<int64_t>{29, 59, 89}));
  EXPECT_NE(recordings.out.find("\"timecodeIn\": \"01:00:00;00\""), std::string::npos);
  EXPECT_NE(recordings.out.find("\"recorded\": \"2024-07-10 09:00:00\""), std::string::npos);
  EXPECT_NE(recordings.out.find("\"startsBy\": \"date/time jump\""), std::string::npos);
  EXPECT_NE(recordings.out.find("\"startsBy\": \"timecode jump, date/time jump\""),
            std::string::npos);
  const auto csv = RunTool({"recordings", path, "--csv"});
  ASSERT_EQ(csv.exitCode, 0);
  EXPECT_EQ(tooltest::Lines(csv.out).size(), 4u) << csv.out;

  const std::string pattern = testpaths::Scratch("piece_%d.dv");
  const auto split = RunTool({"split", path, "-o", pattern});
  ASSERT_EQ(split.exitCode, 0) << split.err;
  EXPECT_EQ(split.err, "");  // no progress bar off a terminal
  const int64_t firsts[] = {0, 30, 60, 90};
  for (int piece = 1; piece <= 3; ++piece) {
    const std::vector<uint8_t> written =
        testpaths::ReadAll(testpaths::Scratch("piece_" + std::to_string(piece) + ".dv"));
    const std::vector<uint8_t> expected(capture.bytes.begin() + firsts[piece - 1] * kFrame,
                                        capture.bytes.begin() + firsts[piece] * kFrame);
    EXPECT_TRUE(written == expected) << "piece " << piece << ": " << written.size() << " bytes";
  }
  EXPECT_FALSE(testpaths::Exists(testpaths::Scratch("piece_4.dv")));

  const auto check = RunTool({"check", path, "--json"});
  EXPECT_EQ(check.exitCode, 5) << check.err;
  EXPECT_EQ(JsonIntegers(check.out, "frame"), (std::vector<int64_t>{40, 41, 42, 43, 44, 30, 60}))
      << check.out;  // frames, events
  EXPECT_EQ(JsonIntegers(check.out, "damagedFrames"), std::vector<int64_t>{5});
  EXPECT_EQ(JsonIntegers(check.out, "videoErrorBlocks"), (std::vector<int64_t>{5, 0, 0, 1, 0}));
  EXPECT_EQ(JsonIntegers(check.out, "concealedBlocks"), (std::vector<int64_t>{0, 1, 0, 0, 135}));
  EXPECT_NE(check.out.find("\"audioErrorSamples\": [1, 0]"), std::string::npos);
  EXPECT_NE(check.out.find("\"worstStretch\": {\"first\": 40, \"last\": 44, \"frames\": 5}"),
            std::string::npos)
      << check.out;
  const auto checkCsv = RunTool({"check", path, "--csv", "--all"});
  EXPECT_EQ(checkCsv.exitCode, 5);
  const auto lines = tooltest::Lines(checkCsv.out);
  ASSERT_EQ(lines.size(), 91u);
  EXPECT_EQ(lines[61], "60,01:00:00;00,0,0,0,0,0,\"new recording: timecode jump, date/time jump\"");

  const auto info = RunTool({"info", path, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(
      info.out.find("\"tapeTimecode\": {\"first\": \"00:00:00;00\", \"last\": \"01:00:00;29\"}"),
      std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"recorded\": {\"first\": \"2024-07-08 19:55:00\", \"last\": "
                          "\"2024-07-12 14:30:00\"}"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(JsonIntegers(info.out, "recordings"), std::vector<int64_t>{3});
}

// A capture long enough to be read on several threads: every frame lands in its place, also
// around the parts' boundaries (a quarter, a half, three quarters).
TEST(ToolTapeTest, LongCaptureReadOnSeveralThreadsKeepsEveryFrameInItsPlace) {
  Capture c;
  c.Append(600, 0, When(2024, 7, 8, 19, 55));
  c.Append(600, 50000, When(2024, 7, 9, 8, 0));
  const std::vector<int64_t> damaged = {0, 299, 300, 599, 600, 601, 899, 900, 1199};
  for (int64_t n : damaged) dvfixture::WriteVideoStatus(c.Frame(static_cast<size_t>(n)), 1, 2, 0xF);
  const std::string path = c.Save("long_capture.dv");
  const auto check = RunTool({"check", path, "--csv"});
  EXPECT_EQ(check.exitCode, 5) << check.err;
  std::vector<int64_t> listed;
  for (const std::string& line : tooltest::Lines(check.out)) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') listed.push_back(std::stoll(line));
  }
  EXPECT_EQ(listed, damaged);
  const auto json = RunTool({"check", path, "--json"});
  EXPECT_NE(json.out.find("\"worstStretch\": {\"first\": 599, \"last\": 601, \"frames\": 3}"),
            std::string::npos)
      << json.out;
  const auto recordings = RunTool({"recordings", path, "--json"});
  EXPECT_EQ(JsonIntegers(recordings.out, "first"), (std::vector<int64_t>{0, 600}));
  EXPECT_NE(recordings.out.find("\"timecodeOut\": \"00:00:19;29\""), std::string::npos)
      << recordings.out;
  std::remove(path.c_str());
}

// One recording or several, as the packs of a 30-frame capture are changed.
TEST(ToolTapeTest, RecordingsSplitOnJumpsAndMarksButNotOnDamage) {
  struct Case {
    const char* name;
    void (*change)(Capture*);
    std::vector<int64_t> firsts;
    size_t frames = 30;
  };
  const Case cases[] = {
      {"continuous", [](Capture*) {}, {0}},
      {"one frame without packs",
       [](Capture* c) {
         for (uint8_t type : {0x13, 0x62, 0x63})
           dvfixture::RemovePacks(c->Frame(15), false, type, dvfixture::kBoth);
       },
       {0}},
      {"one frame with a wrong timecode and date",
       [](Capture* c) {
         dvfixture::WriteTimecode(c->Frame(15), false, dvfixture::TimecodeAfter(5000, false, true));
         dvfixture::WriteRecordingDateTime(c->Frame(15), false, When(1999, 1, 1, 0, 0),
                                           dvfixture::kBoth);
       },
       {0}},
      {"a recording start mark",
       [](Capture* c) { dvfixture::WriteRecordingStart(c->Frame(10), false, true); },
       {0, 10}},
      {"a start mark held over several frames",
       [](Capture* c) {
         for (int n = 10; n < 14; ++n) dvfixture::WriteRecordingStart(c->Frame(n), false, true);
       },
       {0, 10}},
      {"the time going back a minute",
       [](Capture* c) {
         for (int n = 20; n < 30; ++n) {
           dvfixture::WriteRecordingDateTime(c->Frame(n), false, When(2024, 7, 8, 19, 54),
                                             dvfixture::kBoth);
         }
       },
       {0, 20}},
      {"a jump in the last frame only: no frame after it to confirm it",
       [](Capture* c) {
         dvfixture::WriteTimecode(c->Frame(29), false, dvfixture::TimecodeAfter(900, false, true));
       },
       {0}},
      {"a timecode standing at 00:00:00;00 on every frame",
       [](Capture* c) {
         for (size_t n = 0; n < c->Frames(); ++n) {
           dvfixture::WriteTimecode(c->Frame(n), false, dvfixture::TimecodeAfter(0, false, true));
         }
       },
       {0}},
      {"a timecode standing still, then running from another label",
       [](Capture* c) {
         for (size_t n = 0; n < c->Frames(); ++n) {
           dvfixture::WriteTimecode(c->Frame(n), false,
                                    dvfixture::TimecodeAfter(n < 10 ? 0 : 300 + n, false, true));
         }
       },
       {0}},
      {"no timecode at all",
       [](Capture* c) {
         for (size_t n = 0; n < c->Frames(); ++n) {
           dvfixture::RemovePacks(c->Frame(n), false, 0x13, dvfixture::kBoth);
         }
       },
       {0}},
      {"no timecode in the second half, a jump after it",
       [](Capture* c) {
         for (size_t n = 12; n < 20; ++n) {
           dvfixture::RemovePacks(c->Frame(n), false, 0x13, dvfixture::kBoth);
         }
         for (size_t n = 20; n < c->Frames(); ++n) {
           dvfixture::WriteTimecode(c->Frame(n), false,
                                    dvfixture::TimecodeAfter(5000 + n, false, true));
         }
       },
       {0, 20}},
      {"a recording date and time standing still over three seconds",
       [](Capture* c) {
         for (size_t n = 0; n < c->Frames(); ++n) {
           dvfixture::WriteRecordingDateTime(c->Frame(n), false, When(2024, 7, 8, 19, 55),
                                             dvfixture::kBoth);
         }
       },
       {0},
       90},
  };
  for (const Case& k : cases) {
    Capture c;
    c.Append(k.frames, 0, When(2024, 7, 8, 19, 55));
    k.change(&c);
    const auto run = RunTool({"recordings", c.Save("recordings_case.dv"), "--json"});
    ASSERT_EQ(run.exitCode, 0) << k.name << "\n" << run.err;
    EXPECT_EQ(JsonIntegers(run.out, "first"), k.firsts) << k.name << "\n" << run.out;
  }

  // Drop-frame labels skip 00 and 01 at a minute: 00:00:59;29 is followed by 00:01:00;02.
  Capture dropFrame;
  dropFrame.Append(30, 1790, When(2024, 7, 8, 19, 55));
  const auto dropRun = RunTool({"recordings", dropFrame.Save("drop_frame.dv"), "--json"});
  EXPECT_EQ(JsonIntegers(dropRun.out, "first"), std::vector<int64_t>{0}) << dropRun.out;
  EXPECT_NE(dropRun.out.find("\"timecodeOut\": \"00:01:00;21\""), std::string::npos) << dropRun.out;
}

TEST(ToolTapeTest, RealSamplesRecordingsAndDamage) {
  struct Case {
    const char* file;
    std::vector<int64_t> recordingFirsts;  // the leading ones
    int exitCode;                          // of check
    std::vector<int64_t> damaged;          // the leading damaged frames
  };
  const Case cases[] = {
      {"jj_dv-toolbox_sony_good_quality.dv", {0}, 0, {}},
      {"jj_video-tools_sony_perfect.dv", {0}, 0, {}},
      {"jj_video-tools_sony_subcode_errors.dv", {0}, 0, {}},
      {"jj_video-tools_sony_head_clog.dv", {0}, 5, {0}},
      {"jj_video-tools_sony_drop_frame.dv", {0}, 5, {0}},
      {"mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", {0}, 5, {0, 1, 2}},
      // Another recording (its own date and start mark) at frame 5. The frames after it (the
      // first date again at 8, the 525/60 stretch from 9, another date at 18) are every third
      // or fourth frame of their timecode: none continues another, so none starts a recording.
      {"qtavplayer_1.dv", {0, 5}, 5, {0, 5, 6, 7, 8}},
      {"qtavplayer_shots0000.dv", {0}, 0, {}},
  };
  for (const Case& c : cases) {
    const std::string path = testpaths::Sample(c.file);
    const auto recordings = RunTool({"recordings", path, "--json"});
    ASSERT_EQ(recordings.exitCode, 0) << c.file << "\n" << recordings.err;
    std::vector<int64_t> firsts = JsonIntegers(recordings.out, "first");
    firsts.resize(std::min(firsts.size(), c.recordingFirsts.size()));
    EXPECT_EQ(firsts, c.recordingFirsts) << c.file;
    const auto check = RunTool({"check", path, "--csv"});
    EXPECT_EQ(check.exitCode, c.exitCode) << c.file << "\n" << check.out;
    const auto lines = tooltest::Lines(check.out);
    std::vector<int64_t> damaged;
    for (size_t i = 1; i < lines.size() && damaged.size() < c.damaged.size(); ++i) {
      damaged.push_back(std::stoll(lines[i]));
    }
    EXPECT_EQ(damaged, c.damaged) << c.file << "\n" << check.out;
    if (c.damaged.size() == 1) {  // one damaged frame is the worst stretch
      const auto json = RunTool({"check", path, "--json"});
      EXPECT_NE(json.out.find("\"worstStretch\": {\"first\": 0, \"last\": 0, \"frames\": 1}"),
                std::string::npos)
          << c.file << "\n"
          << json.out;
    }
  }
}

TEST(ToolTapeTest, InfoShowsTheCamcordersTimecodeAndDate) {
  const auto info = RunTool({"info", testpaths::Sample("jj_dv-toolbox_sony_good_quality.dv")});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("tape timecode: 00:00:02;17 to 00:00:02;21\n"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("recorded:      2024-07-08 19:55:58 to 2024-07-08 19:55:58\n"),
            std::string::npos);
  EXPECT_NE(info.out.find("recordings:    1 "), std::string::npos);
  // A frame without any pack: nothing recorded, said so.
  const auto bare =
      RunTool({"info", testpaths::Sample("jj_video-tools_sony_drop_frame.dv"), "--json"});
  ASSERT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_NE(bare.out.find("\"tapeTimecode\": {\"first\": null, \"last\": null}"), std::string::npos)
      << bare.out;
  EXPECT_NE(bare.out.find("\"recorded\": {\"first\": null, \"last\": null}"), std::string::npos);
}

TEST(ToolTapeTest, SplitByScenesCoversTheFileAndRefusesBadOutputs) {
  const std::string source = testpaths::TestData("scene_cuts.dv");
  const auto scenes = RunTool({"scenes", source, "--by", "content", "--json"});
  ASSERT_EQ(scenes.exitCode, 0) << scenes.err;
  const std::vector<int64_t> starts = JsonIntegers(scenes.out, "frame");
  ASSERT_GT(starts.size(), 1u);
  // A minimum length folds the short scenes into their neighbours.
  const auto longer =
      RunTool({"scenes", source, "--by", "content", "--min-length", "60", "--json"});
  ASSERT_EQ(longer.exitCode, 0) << longer.err;
  const std::vector<int64_t> lengths = JsonIntegers(longer.out, "length");
  EXPECT_LT(lengths.size(), starts.size()) << longer.out;
  for (int64_t length : lengths) EXPECT_GE(length, 60) << longer.out;

  const auto split =
      RunTool({"split", source, "-o", testpaths::Scratch("scene_%03d.dv"), "--by", "scenes"});
  ASSERT_EQ(split.exitCode, 0) << split.err;
  std::vector<uint8_t> joined;
  for (size_t i = 1; i <= starts.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "scene_%03zu.dv", i);
    const std::vector<uint8_t> piece = testpaths::ReadAll(testpaths::Scratch(name));
    const int64_t next = i < starts.size()
                             ? starts[i]
                             : static_cast<int64_t>(testpaths::ReadAll(source).size() / kFrame);
    EXPECT_EQ(piece.size(), static_cast<size_t>(next - starts[i - 1]) * kFrame) << name;
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_TRUE(joined == testpaths::ReadAll(source));

  const std::string capture = ThreeRecordings().Save("refusals.dv");
  const auto noNumber = RunTool({"split", capture, "-o", testpaths::Scratch("one.dv")});
  EXPECT_EQ(noNumber.exitCode, 1);
  EXPECT_NE(noNumber.err.find("needs a %d"), std::string::npos) << noNumber.err;
  const auto ontoInput = RunTool({"split", testpaths::Sample("jj_video-tools_sony_perfect.dv"),
                                  "-o", testpaths::Sample("jj_video-tools_sony_perfect.dv")});
  EXPECT_EQ(ontoInput.exitCode, 1);
  EXPECT_NE(ontoInput.err.find("is the input file"), std::string::npos) << ontoInput.err;
  const auto unwritable = RunTool({"split", capture, "-o", "/nonexistent/dir/p%d.dv"});
  EXPECT_EQ(unwritable.exitCode, 2) << unwritable.err;
  const auto badBy = RunTool({"split", capture, "-o", "x%d.dv", "--by", "tape"});
  EXPECT_EQ(badBy.exitCode, 1);
}

TEST(ToolTapeTest, AnInputThatShrinksDuringASplitIsAFailedReadAndLeavesNoPartialPiece) {
  // Piece 1 goes into a pipe: the tool holds there until this test reads it, which is when
  // the capture is cut inside recording 2 (frames 30 to 59).
  const std::string dir = testpaths::Scratch("shrinking");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string source = dir + "/capture.dv";
  testpaths::WriteAll(source, ThreeRecordings().bytes);
  ASSERT_EQ(::mkfifo((dir + "/p_1.dv").c_str(), 0644), 0);
  tooltest::ToolResult split;
  std::thread run([&] { split = RunTool({"split", source, "-o", dir + "/p_%d.dv"}); });
  std::FILE* piece = std::fopen((dir + "/p_1.dv").c_str(), "rb");
  if (piece == nullptr) {
    run.join();  // the tool gives up waiting for a reader at its time-out
    FAIL() << "cannot read the pipe";
  }
  std::filesystem::resize_file(source, 45 * kFrame);
  size_t received = 0;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, piece)) > 0;) received += n;
  std::fclose(piece);
  run.join();

  EXPECT_EQ(received, 30 * kFrame);
  EXPECT_EQ(split.exitCode, 3) << split.err;
  EXPECT_NE(split.err.find("frame 45 cannot be read"), std::string::npos) << split.err;
  EXPECT_EQ(split.err.find("cannot write"), std::string::npos) << split.err;
  EXPECT_NE(split.err.find("piece 1 before it is complete and kept"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"capture.dv", "p_1.dv"}));
}

TEST(ToolTapeTest, ScenesKnowTheRecordingsAndTakeSecondsAndTimecodes) {
  const std::string path = ThreeRecordings().Save("scenes_capture.dv");
  const auto byRecordings = RunTool({"scenes", path, "--by", "recordings", "--json"});
  ASSERT_EQ(byRecordings.exitCode, 0) << byRecordings.err;
  EXPECT_EQ(JsonIntegers(byRecordings.out, "frame"), (std::vector<int64_t>{0, 30, 60}));
  EXPECT_NE(byRecordings.out.find("\"tapeTimecode\": \"01:00:00;00\""), std::string::npos);

  // The same pictures repeat every 30 frames, so the content cuts fall on the recording
  // starts too; 'both' never loses a recording start, whatever the minimum length.
  const auto both = RunTool({"scenes", path, "--min-length", "50", "--json"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  EXPECT_EQ(JsonIntegers(both.out, "frame"), (std::vector<int64_t>{0, 30, 60}));

  struct Range {
    const char* from;
    const char* to;
    int64_t first;
    int64_t last;
  };
  const Range ranges[] = {
      {"12", "40", 12, 40},
      {"0.5s", "1.5s", 14, 44},                // frames showing 0.5 s and 1.5 s at 29.97
      {"00:00:00;20", "01:00:00;05", 20, 65},  // the tape's own timecodes
  };
  for (const Range& r : ranges) {
    const auto run =
        RunTool({"scenes", path, "--by", "recordings", "--from", r.from, "--to", r.to, "--json"});
    ASSERT_EQ(run.exitCode, 0) << r.from << "\n" << run.err;
    EXPECT_EQ(JsonIntegers(run.out, "from"), std::vector<int64_t>{r.first}) << r.from;
    EXPECT_EQ(JsonIntegers(run.out, "to"), std::vector<int64_t>{r.last}) << r.to;
  }
  // A range that begins where a recording does says so; one that begins inside does not.
  for (const char* from : {"30", "31"}) {
    const auto run = RunTool({"scenes", path, "--by", "recordings", "--from", from, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const bool atStart = std::string(from) == "30";
    EXPECT_EQ(JsonIntegers(run.out, "frame"), (std::vector<int64_t>{atStart ? 30 : 31, 60}));
    const size_t first = run.out.find("\"recordingStart\": ");
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(first + 18, 4), atStart ? "true" : "fals") << run.out;
  }

  const auto missing = RunTool({"scenes", path, "--from", "02:00:00;00"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("recorded timecode"), std::string::npos) << missing.err;
  const auto far = RunTool({"scenes", path, "--from", "999999999999999999s"});
  EXPECT_EQ(far.exitCode, 1);
  EXPECT_NE(far.err.find("outside the file"), std::string::npos) << far.err;
  const auto bad = RunTool({"scenes", path, "--from", "twelve"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("expected a frame number, seconds"), std::string::npos) << bad.err;

  const auto csv = RunTool({"scenes", path, "--by", "recordings", "--csv"});
  ASSERT_EQ(csv.exitCode, 0);
  const auto lines = tooltest::Lines(csv.out);
  ASSERT_EQ(lines.size(), 4u) << csv.out;
  EXPECT_EQ(lines[0],
            "Scene Number,Start Frame,Start Timecode,Start Time (seconds),End Frame,"
            "End Timecode,End Time (seconds),Length (frames),Length (timecode),"
            "Length (seconds),Start Tape Timecode,End Tape Timecode");
  EXPECT_EQ(lines[2],
            "2,30,00:00:01.001,1.001,59,00:00:02.002,2.002,30,00:00:01.001,1.001,"
            "00:00:01;00,00:00:01;29");
}

// A long read on a terminal shows its progress and stops cleanly on Ctrl-C: a sparse file of
// one real frame and a hole of blank frames.
TEST(ToolTapeTest, CheckOnATerminalShowsProgressAndStopsOnCtrlC) {
  const std::string path = testpaths::Scratch("sparse_check.dv");
  std::vector<uint8_t> first = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  first.resize(kFrame);
  testpaths::WriteAll(path, first);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kFrame) * 400000), 0);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(TAVDV_TOOL_PATH, TAVDV_TOOL_PATH, "check", path.c_str(), static_cast<char*>(nullptr));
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
      if (got <= 0) break;
      seen.append(buffer, static_cast<size_t>(got));
    }
    if (!interrupted && seen.find("frames/s") != std::string::npos) {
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
  EXPECT_NE(seen.find("stopped by Ctrl-C"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("frames checked"), std::string::npos) << seen;  // no report after a stop
}

}  // namespace
