// tavdv catalog through the real binary: a folder of three captures gives three sidecars and
// contact sheets in processes side by side; a second run does no work, a changed capture or
// one whose run was cut short is done again, and a sheet the catalogue did not write stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::RunTool;

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Gives the modification time in nanoseconds since the epoch, or -1 when stat fails. The fraction
// counts: a file rewritten within the same second would look untouched in whole seconds.
int64_t ModifiedNs(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return -1;
  // The cast comes before the multiplication so that the product is 64-bit whatever the width of
  // time_t. The 1000000000 seconds set further down become 10^18, well inside the range of
  // int64_t.
  return static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Captures are done by processes side by side, so the order of the lines can differ from run to
// run. Sorting lets the tests compare against one fixed list, and empty entries are dropped so
// that they never count as a line.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = tooltest::Lines(text);
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ToolCatalogTest, AFolderOfThreeCapturesIsCataloguedOnceAndResumed) {
  const std::string in = testpaths::Scratch("catalog_in");
  const std::string out = testpaths::Scratch("catalog_out");
  // A folder left by an earlier run is accepted. errno is read only when mkdir has failed, because
  // the || stops at a success.
  ASSERT_EQ(::mkdir(in.c_str(), 0777) == 0 || errno == EEXIST, true);
  ::mkdir((in + "/deeper").c_str(), 0777);
  const std::string three = in + "/three.dv";
  // A subfolder and an upper-case extension in one path: the expected list below holds this file
  // only if the search goes down into folders and ignores the case of the extension.
  const std::string real = in + "/deeper/real.DV";
  testpaths::WriteAll(three, tapetest::ThreeRecordings().bytes);
  testpaths::WriteAll(real, testpaths::ReadAll(testpaths::Sample("qtavplayer_1.dv")));
  testpaths::WriteAll(in + "/deeper/film.dv",
                      testpaths::ReadAll(testpaths::TestData("film24_phase2.dv")));
  // Not a capture. The exact list of three lines below fails if this file is picked up.
  testpaths::WriteAll(in + "/notes.txt", {'x'});

  const auto first = RunTool({"catalog", in, "-o", out, "--jobs", "3"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // The sorted order is by bytes, so both files in deeper come before three.dv. The sidecars all
  // lie directly in the output folder, with no deeper folder there. The whole lines are compared,
  // singular and plural included, and only the film capture mentions a film segment.
  EXPECT_EQ(SortedLines(first.out),
            (std::vector<std::string>{
                in +
                    "/deeper/film.dv: 30 frames, 1 recording, 0 damaged, 1 scene, 1 film "
                    "segment -> " +
                    out + "/film.json",
                in + "/deeper/real.DV: 19 frames, 2 recordings, 7 damaged, 2 scenes -> " + out +
                    "/real.json",
                in + "/three.dv: 90 frames, 3 recordings, 5 damaged, 3 scenes -> " + out +
                    "/three.json"}));
  const std::string sidecar = ReadText(out + "/three.json");
  const auto listed = RunTool({"recordings", three, "--json"});
  std::vector<int64_t> firsts = JsonIntegers(sidecar, "first");
  firsts.resize(3);  // the recordings' (the worst stretch's follows)
  // The expected numbers come from the recordings command rather than from constants, so the two
  // commands have to agree on where each recording starts.
  EXPECT_EQ(firsts, JsonIntegers(listed.out, "first"));
  // Both ends of the stretch are inclusive: 40 to 44 is 44 - 40 + 1 = 5 frames, which here
  // accounts for all five damaged ones.
  EXPECT_NE(sidecar.find("\"damagedFrames\": 5, \"worstStretch\": {\"first\": 40, \"last\": 44}"),
            std::string::npos)
      << sidecar;
  EXPECT_NE(sidecar.find("\"contactSheet\": \"three.png\""), std::string::npos);
  EXPECT_NE(ReadText(out + "/film.json").find("\"phase\": 2"), std::string::npos);
  const tooltest::Png sheet = tooltest::ReadPng(out + "/three.png");
  EXPECT_TRUE(sheet.ok) << sheet.problem;

  // Nothing changed: nothing done, nothing written.
  const int64_t written = ModifiedNs(out + "/three.json");
  const auto second = RunTool({"catalog", in, "-o", out});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(SortedLines(second.out),
            (std::vector<std::string>{in + "/deeper/film.dv: unchanged, " + out + "/film.json kept",
                                      in + "/deeper/real.DV: unchanged, " + out + "/real.json kept",
                                      in + "/three.dv: unchanged, " + out + "/three.json kept"}));
  // The printed "kept" is only the tool's word; the unchanged time shows that the sidecar was not
  // written again.
  EXPECT_EQ(ModifiedNs(out + "/three.json"), written);

  // A capture touched since, and one whose sheet was never written (a run cut short after its
  // sidecar), are done again; the others are not.
  const struct utimbuf earlier = {1000000000, 1000000000};
  // The contents stay the same and the new time lies in the past, before the sidecar was written.
  // Checking only whether the capture is newer than its sidecar would therefore miss this change.
  ASSERT_EQ(::utime(three.c_str(), &earlier), 0);
  // The sidecar stays in place, so this case fails if a sidecar alone is taken as proof of
  // finished work.
  std::remove((out + "/real.png").c_str());
  const auto third = RunTool({"catalog", in, "-o", out, "--jobs", "1"});
  ASSERT_EQ(third.exitCode, 0) << third.err;
  const std::vector<std::string> lines = SortedLines(third.out);
  // Has to stop the test on a wrong count, since the lines are indexed below.
  ASSERT_EQ(lines.size(), 3u) << third.out;
  EXPECT_NE(lines[0].find("unchanged"), std::string::npos);
  // A capture that is skipped prints "unchanged" right after its name, so a frame count in that
  // place shows that it was done again.
  EXPECT_NE(lines[1].find("real.DV: 19 frames"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("three.dv: 90 frames"), std::string::npos) << lines[2];
  // The time set above, 1000000000 s times 10^9 ns, now stands in the sidecar, so it was rewritten
  // with the capture's new time.
  EXPECT_NE(ReadText(out + "/three.json").find("\"modifiedNs\": 1000000000000000000"),
            std::string::npos);
}

// Decks and capture cards name raw DV .dif: a folder of them is catalogued as one of .dv files.
TEST(ToolCatalogTest, AFolderOfDeckCapturesNamedDifIsCatalogued) {
  const std::string in = testpaths::Scratch("catalog_dif");
  const std::string out = testpaths::Scratch("catalog_dif_out");
  ASSERT_EQ(::mkdir(in.c_str(), 0777) == 0 || errno == EEXIST, true);
  // The bytes come from a .dv file and only the name differs, so the test turns on the extension
  // alone.
  testpaths::WriteAll(in + "/deck.DIF", testpaths::ReadAll(testpaths::TestData("dv50_525_cut.dv")));
  // Shares its stem with the capture and must neither be listed nor disturb deck.json.
  testpaths::WriteAll(in + "/deck.txt", {'x'});
  const auto run = RunTool({"catalog", in, "-o", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(
      SortedLines(run.out),
      std::vector<std::string>{in + "/deck.DIF: 8 frames, 1 recording, 0 damaged, 2 scenes -> " +
                               out + "/deck.json"});
  EXPECT_NE(ReadText(out + "/deck.json").find("\"system\": \"525/60\""), std::string::npos);
}

TEST(ToolCatalogTest, ASheetTheCatalogueDidNotWriteIsKept) {
  const std::string out = testpaths::Scratch("catalog_foreign");
  ::mkdir(out.c_str(), 0777);
  const std::string capture = tapetest::ThreeRecordings().Save("foreign.dv");
  // The name the contact sheet of foreign.dv would take, with no sidecar beside it. The four bytes
  // are read back below to show that the refusal came before any write.
  testpaths::WriteAll(out + "/foreign.png", {'m', 'i', 'n', 'e'});
  const auto run = RunTool({"catalog", capture, "-o", out});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("foreign.png: exists and is not this catalogue's"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadText(out + "/foreign.png"), "mine");
  // An input that does not exist gives 2, like the refused sheet, while leaving out -o is a usage
  // error and gives 1.
  EXPECT_EQ(RunTool({"catalog", testpaths::Scratch("no_such_folder_or_file"), "-o", out}).exitCode,
            2);
  EXPECT_EQ(RunTool({"catalog", capture}).exitCode, 1);
}

}  // namespace
