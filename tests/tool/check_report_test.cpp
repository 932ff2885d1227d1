// The richer report of tavdv check: per-frame flags and DIF-sequence counts in JSON, the note
// on a clogged head, and the XML form valid against its published schema.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A capture whose errors lie on the even DIF sequences of frames 1 and 2 only.
Capture OneHead() {
  Capture c;
  c.Append(4, 0, When(2024, 7, 8, 19, 55));
  for (size_t f = 1; f < 3; ++f) {
    for (uint32_t s = 0; s < 10; s += 2) {
      for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(c.Frame(f), s, n, 0xF);
    }
  }
  return c;
}

TEST(ToolCheckReportTest, JsonCarriesFlagsAndCountsPerDifSequence) {
  const std::string path = tapetest::ThreeRecordings().Save("report_three.dv");
  const auto run = RunTool({"check", path, "--json"});
  ASSERT_EQ(run.exitCode, 5) << run.err;
  const std::string& json = run.out;
  EXPECT_TRUE(Has(json,
                  "\"difSequences\": {\"videoErrors\": [2, 1, 2, 1, 1, 0, 0, 0, 0, 135], "
                  "\"audioErrors\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 1], \"evenVideoErrors\": 5, "
                  "\"oddVideoErrors\": 137, \"cloggedHead\": false}"))
      << json;
  EXPECT_TRUE(Has(json,
                  "\"timecode\": {\"state\": \"partly\", \"framesWithout\": 1, "
                  "\"framesStandingStill\": 0}"));
  // Frame 40: one error block in each of sequences 0 to 4 (frame 42's error sample lies in an
  // audio block of sequence 9).
  EXPECT_TRUE(Has(json, "\"frame\": 40, \"timecode\": \"00:00:01;10\", \"videoErrorBlocks\": 5"));
  EXPECT_TRUE(Has(json,
                  "\"recorded\": \"2024-07-10 09:00:00\", \"flags\": [], "
                  "\"sequenceVideoErrors\": [1, 1, 1, 1, 1, 0, 0, 0, 0, 0]"))
      << json;
  // Frame 44: every block of sequence 9 concealed.
  EXPECT_TRUE(Has(json, "\"sequenceVideoErrors\": [0, 0, 0, 0, 0, 0, 0, 0, 0, 135]"));

  const auto all = RunTool({"check", path, "--json", "--all"});
  // The first frame of the third recording: neither its timecode nor its date follows.
  EXPECT_TRUE(Has(all.out, "\"frame\": 60, \"timecode\": \"01:00:00;00\""));
  EXPECT_TRUE(
      Has(all.out, "\"flags\": [\"timecode_nonconsecutive\", \"date_time_nonconsecutive\"]"))
      << all.out;
}

TEST(ToolCheckReportTest, ErrorsOnOneHeadsTracksAreCalledAClog) {
  const std::string path = OneHead().Save("one_head.dv");
  const auto text = RunTool({"check", path});
  EXPECT_EQ(text.exitCode, 5);
  EXPECT_TRUE(Has(text.out, "by DIF sequence: 1350 on the even ones, 0 on the odd ones\n"))
      << text.out;
  EXPECT_TRUE(Has(text.out,
                  "note: the video block errors lie on the even DIF sequences only, one "
                  "head's tracks: a clogged head, not damaged tape\n"));
  const auto json = RunTool({"check", path, "--json"});
  EXPECT_TRUE(Has(json.out, "\"cloggedHead\": true")) << json.out;
  EXPECT_FALSE(Has(json.out, "video_concealed"));  // half the blocks

  const auto clean = RunTool({"check", tapetest::ThreeRecordings().Save("report_clean.dv")});
  EXPECT_FALSE(Has(clean.out, "clogged")) << clean.out;
}

TEST(ToolCheckReportTest, XmlIsValidAgainstThePublishedSchema) {
  if (std::system("command -v xmllint > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no xmllint (Debian libxml2-utils)";
  }
  const std::string schema = std::string(TAVDV_SOURCE_DIR) + "/docs/check-report.xsd";
  const std::vector<std::string> captures = {
      tapetest::ThreeRecordings().Save("report_xml.dv"), OneHead().Save("report_one_head.dv"),
      testpaths::Sample("qtavplayer_1.dv"), testpaths::Sample("jj_video-tools_sony_drop_frame.dv")};
  for (const std::string& capture : captures) {
    const auto run = RunTool({"check", capture, "--xml", "--all"});
    ASSERT_EQ(run.exitCode, 5) << run.err;
    const std::string xml = testpaths::Scratch("report.xml");
    testpaths::WriteAll(xml, std::vector<uint8_t>(run.out.begin(), run.out.end()));
    const std::string command =
        "xmllint --noout --schema '" + schema + "' '" + xml + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << capture << "\n" << run.out.substr(0, 2000);
  }
  const auto both = RunTool({"check", captures[0], "--xml", "--json"});
  EXPECT_EQ(both.exitCode, 1);
}

}  // namespace
