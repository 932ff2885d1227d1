// What the user meets when things go wrong: one-line errors with the library's code in hex,
// the documented exit codes, and no crash, for bad files and bad command lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include <tavdv/tav_raw_dv_decode.h>
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::Lines;
using tooltest::RunTool;

std::string Damaged(const std::string& name) { return testpaths::TestData("damaged/" + name); }

// A file that exists, with the given bytes.
std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = testpaths::Scratch(name);
  testpaths::WriteAll(path, bytes);
  return path;
}

struct BadFileCase {
  std::string label;
  std::string path;
  int exitCode;
  std::string mustSay;  // part of the one error line
};

TEST(ToolErrorsTest, BadFilesGiveOneLineErrorsAndTheirExitCodes) {
  std::vector<uint8_t> half = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  half.resize(60000);
  const std::vector<BadFileCase> cases = {
      {"missing", testpaths::Scratch("no_such_file.dv"), 2,
       "No such file or directory (TAV_E_OPEN 0x10002)"},
      {"directory", Damaged("directory.dv"), 2, "is a directory"},
      {"not DV", Damaged("not_dv.dv"), 3,
       "not a DV file: no valid DV frame header (TAV_E_ENGINE_NOT_DV 0x83000001)"},
      {"empty", Damaged("empty.dv"), 3, "the file is empty"},
      {"damaged first frame", Damaged("header_first_frame.dv"), 3, "0x83000001"},
      {"less than a frame", MakeFile("half_frame.dv", half), 3, "less than one DV frame"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"info"},
      {"frame", "@", "0", "-o", testpaths::Scratch("bad.png")},
      {"audio", "@", "-o", testpaths::Scratch("bad.wav")},
      {"scenes"}};
  for (const BadFileCase& c : cases) {
    for (std::vector<std::string> args : commands) {
      if (args.size() == 1) args.push_back(c.path);
      for (std::string& a : args) {
        if (a == "@") a = c.path;
      }
      const auto run = RunTool(args);
      const std::string context = c.label + " / " + args[0];
      EXPECT_EQ(run.signal, 0) << context;
      EXPECT_EQ(run.exitCode, c.exitCode) << context << "\n" << run.err;
      const auto lines = Lines(run.err);
      ASSERT_EQ(lines.size(), 1u) << context << "\n" << run.err;
      EXPECT_EQ(lines[0].rfind("tavdv: ", 0), 0u) << context << "\n" << lines[0];
      EXPECT_NE(lines[0].find(c.mustSay), std::string::npos) << context << "\n" << lines[0];
      EXPECT_EQ(run.out, "") << context;
    }
  }
}

TEST(ToolErrorsTest, DamagedAndTruncatedFramesAreRefusedClearly) {
  struct FrameCase {
    const char* file;
    const char* frame;
    int exitCode;
    const char* mustSay;
  };
  const FrameCase cases[] = {
      {"zeroed_frames.dv", "7", 0,
       "warning: frame 7: nothing of the frame could be read; the picture is the nearest "
       "readable frame before it (TAV_W_ENGINE_VIDEO_CONCEALED 0x20002)"},
      {"pal_frame_inside.dv", "7", 3, "(TAV_E_ENGINE_SYSTEM_MISMATCH 0x83000011)"},
      {"truncated_mid_frame.dv", "10", 3, "frame 10 is cut off: the file ends 60000 bytes into it"},
      {"truncated_mid_frame.dv", "11", 1, "frame 11 is outside the file: it holds 10 frames"},
  };
  for (const FrameCase& c : cases) {
    const auto run =
        RunTool({"frame", Damaged(c.file), c.frame, "-y", "-o", testpaths::Scratch("damaged.png")});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.file << " frame " << c.frame << "\n" << run.err;
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << c.file << "\n" << run.err;
    EXPECT_NE(lines[0].find(c.mustSay), std::string::npos) << c.file << "\n" << lines[0];
  }
  // The good frames of the same files still come out.
  const auto good = RunTool({"frame", Damaged("zeroed_frames.dv"), "6", "9", "-o",
                             testpaths::Scratch("damaged_good_%d.png")});
  EXPECT_EQ(good.exitCode, 0) << good.err;
  // --strict refuses what cannot be read; the frames around it are still written.
  const std::string strictPattern = testpaths::Scratch("damaged_strict_%d.png");
  const auto strict =
      RunTool({"frame", Damaged("zeroed_frames.dv"), "6-9", "--strict", "-y", "-o", strictPattern});
  EXPECT_EQ(strict.exitCode, 3) << strict.err;
  const auto lines = Lines(strict.err);
  ASSERT_EQ(lines.size(), 2u) << strict.err;
  EXPECT_NE(lines[0].find("frame 7: damaged: nothing of the frame could be read"),
            std::string::npos)
      << lines[0];
  for (const char* written : {"6", "9"}) {
    struct stat st;
    EXPECT_EQ(
        ::stat(testpaths::Scratch(std::string("damaged_strict_") + written + ".png").c_str(), &st),
        0)
        << "frame " << written << " not written";
  }
}

TEST(ToolErrorsTest, DamagedAudioIsWrittenWithSilenceAndAWarning) {
  const std::string wav = testpaths::Scratch("damaged_audio.wav");
  const struct {
    std::vector<std::string> options;
    const char* warning;
  } cases[] = {
      {{},
       "warning: 1 frame had no usable audio and became silence "
       "(TAV_W_AUDIO_SILENCE 0x1000f)"},
      {{"--frame-mode"}, "warning: 1 frame had no usable audio and became silence: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"audio", Damaged("audio_pack_flips.dv"), "-o", wav, "-y"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0x"), std::string::npos) << run.err;
    const tooltest::Wav out = tooltest::ReadWav(wav);
    ASSERT_TRUE(out.ok) << out.problem;
    // 60 frames at 29.97 carry about two seconds of audio, silence included.
    EXPECT_NEAR(static_cast<double>(out.data.size()) / 4, 96096, 10) << run.err;
  }
}

struct UsageCase {
  std::vector<std::string> args;
  const char* mustSay;
};

TEST(ToolErrorsTest, BadCommandLinesExitWithUsageErrors) {
  const std::string dv = testpaths::TestData("ntsc_48k.dv");
  const std::string png = testpaths::Scratch("usage.png");
  const std::string wav = testpaths::Scratch("usage.wav");
  const std::vector<UsageCase> cases = {
      {{"juggle", dv}, "unknown command 'juggle'"},
      {{"info"}, "missing FILE"},
      {{"info", dv, "--colour"}, "unknown option '--colour'"},
      {{"info", dv, "--pulldown", "17"}, "--pulldown: expected auto, a cycle position 0 to 4"},
      {{"frame", dv, "0"}, "missing -o"},
      {{"frame", dv, "-o", png}, "missing frame number"},
      {{"frame", dv, "1", "2", "-o", png}, "several frames need a %d"},
      {{"frame", dv, "x", "-o", png}, "'x' is not a frame number"},
      {{"frame", dv, "0", "-o", png, "--format", "cmyk"}, "unknown pixel format 'cmyk'"},
      {{"frame", dv, "99", "-o", png}, "frame 99 is outside the file: it holds 30 frames"},
      {{"audio", dv}, "missing -o"},
      {{"audio", dv, "-o", wav, "--channels", "3"},
       "--channels: expected a whole number from 1 to 2"},
      {{"audio", dv, "-o", wav, "--stream", "1"}, "--stream 1: the file has 1 audio stream"},
      {{"audio", dv, "-o", wav, "--start", "999999"}, "--start 999999 is outside the stream"},
      {{"audio", testpaths::TestData("ntsc_silent.dv"), "-o", wav},
       "the file has no audio streams"},
      {{"scenes", dv, "--sensitivity", "11"},
       "--sensitivity: expected a whole number from 0 to 10"},
      {{"scenes", dv, "--from", "20", "--to", "10"}, "--from 20 lies after --to 10"},
      {{"scenes", dv, "--to", "30"}, "outside the file: it holds 30 frames"},
      {{"scenes", dv, "--json", "--csv"}, "--json and --csv exclude each other"},
  };
  for (const UsageCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    const auto run = RunTool(c.args);
    EXPECT_EQ(run.exitCode, 1) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(c.mustSay), std::string::npos) << shown << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("tavdv: ", 0), 0u) << shown << "\n" << run.err;
  }
}

TEST(ToolErrorsTest, HelpListsCommandsAndExitCodes) {
  const auto main = RunTool({"--help"});
  EXPECT_EQ(main.exitCode, 0);
  for (const char* expected : {"tavdv info FILE", "tavdv frame FILE N", "tavdv audio FILE",
                               "tavdv scenes FILE", "Exit codes:", "130"}) {
    EXPECT_NE(main.out.find(expected), std::string::npos) << expected;
  }
  for (const char* command : {"info", "frame", "audio", "scenes"}) {
    for (const auto& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
      const auto run = RunTool(args);
      EXPECT_EQ(run.exitCode, 0) << command;
      EXPECT_EQ(run.out.rfind(std::string("Usage: tavdv ") + command, 0), 0u) << run.out;
    }
  }
  EXPECT_EQ(RunTool({}).exitCode, 1);
}

TEST(ToolErrorsTest, VersionIsTheHeadersVersion) {
  const auto run = RunTool({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, std::string("tavdv ") + TAVDV_VERSION_STRING + "\n");
}

}  // namespace

namespace {

TEST(ToolErrorsTest, CheckReportsAFileCutInsideAFrameAsDamage) {
  // Ten whole frames and half of the eleventh: the partial frame is the damage.
  const std::string cut = Damaged("truncated_mid_frame.dv");
  const struct {
    std::vector<std::string> options;
    std::string mustSay;
  } cases[] = {
      {{}, "11 frames checked (the last one partial), 1 damaged"},
      {{}, "partial frame: the file ends 60000 bytes into it (truncated)"},
      {{"--csv"}, "\n10,,0,0,0,0,1,partial frame"},
      {{"--json"}, "\"damagedFrames\": 1,\n  \"trailingBytes\": 60000,"},
      {{"--json"}, "\"worstStretch\": {\"first\": 10, \"last\": 10, \"frames\": 1}"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"check", cut};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 5) << c.mustSay << "\n" << run.out;
    EXPECT_NE(run.out.find(c.mustSay), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("no damage found"), std::string::npos) << run.out;
  }
  // Bytes before the first frame are skipped to the first whole frame, and said so: the frames
  // after them are all checked.
  std::vector<uint8_t> shifted(1000, 0x5a);
  const std::vector<uint8_t> whole = testpaths::ReadAll(Damaged("base.dv"));
  shifted.insert(shifted.end(), whole.begin(), whole.end());
  const auto leading = RunTool({"check", MakeFile("leading_garbage.dv", shifted)});
  EXPECT_EQ(leading.exitCode, 0) << leading.out << leading.err;
  EXPECT_NE(leading.out.find("60 frames checked, 0 damaged\n"
                             "skipped: 1000 bytes before the first whole frame (not checked)"),
            std::string::npos)
      << leading.out;
}

}  // namespace
