// tavdv subtitles through the real binary: the recording dates of a capture of two recordings
// as SRT cues, one a second, and closed captions written into the VAUX packs of a capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tapetest::Capture;
using tapetest::When;
using tooltest::RunTool;

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ToolSubtitlesTest, TwoRecordingDatesGiveOneCueEachSecond) {
  Capture c;
  c.Append(60, 0, When(1998, 12, 31, 23, 59));  // two seconds, a two-digit year of the 1900s
  c.Append(45, 5000, When(2024, 7, 8, 19, 55));
  // A frame without its date inside a second belongs to it.
  for (uint8_t type : {0x62, 0x63})
    dvfixture::RemovePacks(c.Frame(70), false, type, dvfixture::kBoth);
  const std::string capture = c.Save("two_dates.dv");
  const std::string srt = testpaths::Scratch("two_dates.srt");
  std::remove(srt.c_str());
  const auto run = RunTool({"subtitles", capture, "-o", srt});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, srt + ": 4 date cues\n");
  EXPECT_EQ(ReadText(srt),
            "1\n00:00:00,000 --> 00:00:01,001\n1998-12-31 23:59:00\n\n"
            "2\n00:00:01,001 --> 00:00:02,002\n1998-12-31 23:59:01\n\n"
            "3\n00:00:02,002 --> 00:00:03,003\n2024-07-08 19:55:00\n\n"
            "4\n00:00:03,003 --> 00:00:03,504\n2024-07-08 19:55:01\n\n");

  // The file is there: refused without -y, replaced with it.
  const auto again = RunTool({"subtitles", capture, "-o", srt});
  EXPECT_EQ(again.exitCode, 2) << again.err;
  EXPECT_EQ(RunTool({"subtitles", capture, "-o", srt, "-y"}).exitCode, 0);
  EXPECT_EQ(RunTool({"subtitles", capture, "-o", capture, "-y"}).exitCode, 1);
  EXPECT_EQ(RunTool({"subtitles", capture}).exitCode, 1);
}

// The cues of the wider kinds are timed at their own frame rate: eight frames of ffmpeg's,
// all of one recording second, are one cue as long as the clip.
TEST(ToolSubtitlesTest, DateCueLastsTheClipAtEachKindsFrameRate) {
  struct Case {
    const char* file;
    const char* end;
  };
  for (const Case& c :
       {Case{"dv50_525_cut.dv", "00:00:00,267"}, Case{"dv100_1080_50_cut.dv", "00:00:00,320"},
        Case{"dv100_720_60_cut.dv", "00:00:00,133"}, Case{"dv100_720_50_pan.dv", "00:00:00,160"}}) {
    const auto run = RunTool({"subtitles", testpaths::TestData(c.file), "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << c.file << "\n" << run.err;
    EXPECT_EQ(run.out, std::string("1\n00:00:00,000 --> ") + c.end + "\n1970-01-01 00:00:00\n\n")
        << c.file;
  }
}

// Pairs of line-21 bytes for field 1, one pair a frame from `at`.
void WriteCaptionBytes(Capture* c, size_t at, const std::vector<uint8_t>& codes) {
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    const uint8_t bytes[4] = {dvfixture::WithOddParity(codes[i]),
                              dvfixture::WithOddParity(codes[i + 1]), 0x80, 0x80};
    dvfixture::WriteClosedCaption(c->Frame(at + i / 2), false, bytes);
  }
}

std::vector<uint8_t> Text(const std::string& text) {
  std::vector<uint8_t> codes(text.begin(), text.end());
  if (codes.size() % 2 != 0) codes.push_back(0);
  return codes;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(ToolSubtitlesTest, ClosedCaptionsPopOnAndRollUp) {
  Capture c;
  c.Append(120, 0, When(2024, 7, 8, 19, 55));
  // Pop-on: load, a preamble, text with a special character, end of caption at frame 7; its
  // control codes sent twice as recorders do. Erased at frame 40.
  WriteCaptionBytes(&c, 0,
                    Join({{0x14, 0x20, 0x14, 0x20, 0x14, 0x70},
                          Text("HELLO"),
                          {0x11, 0x37},
                          {0x14, 0x2F, 0x14, 0x2F}}));
  WriteCaptionBytes(&c, 40, {0x14, 0x2C, 0x14, 0x2C});
  // Roll-up of two rows from frame 60: "ONE" at the carriage return of frame 63, "TWO" below
  // it at frame 69; channel 2 between them is not channel 1's.
  WriteCaptionBytes(&c, 60,
                    Join({{0x14, 0x25},
                          Text("ONE"),
                          {0x14, 0x2D},
                          {0x1C, 0x20},
                          Text("XY"),
                          {0x14, 0x25},
                          Text("TWO"),
                          {0x14, 0x2D}}));
  const std::string capture = c.Save("captions.dv");
  const std::string srt = testpaths::Scratch("captions.srt");
  const auto run = RunTool({"subtitles", capture, "--captions", "-o", srt, "-y"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadText(srt),
            "1\n00:00:00,234 --> 00:00:01,335\nHELLO\xE2\x99\xAA\n\n"
            "2\n00:00:02,102 --> 00:00:02,302\nONE\n\n"
            "3\n00:00:02,302 --> 00:00:04,004\nONE\nTWO\n\n")
      << ReadText(srt);
  EXPECT_EQ(run.out, srt + ": 3 captions\n");

  const auto none =
      RunTool({"subtitles", tapetest::ThreeRecordings().Save("no_cc.dv"), "--captions", "-o", "-"});
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "standard output: no closed captions on the tape\n");
}

}  // namespace
