// tavdv report through the real binary: the page of a made capture holds everything inline and
// what the other commands report, a name that is HTML or script stays text, and outputs follow
// the tool's rules. The page's look and script are tested in a browser (tests/report/).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::RunTool;

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every src, href, data-large and url() of the page's markup and style (the script follows
// them), which must all be data URIs.
std::vector<std::string> References(const std::string& page) {
  const std::string markup = page.substr(0, page.find("<script"));
  std::vector<std::string> out;
  for (const std::string opening : {"src=\"", "href=\"", "data-large=\"", "url("}) {
    const char closing = opening.back() == '(' ? ')' : '"';
    for (size_t at = markup.find(opening); at != std::string::npos;
         at = markup.find(opening, at + 1)) {
      const size_t from = at + opening.size();
      out.push_back(markup.substr(from, markup.find(closing, from) - from));
    }
  }
  return out;
}

TEST(ToolReportTest, PageOfACaptureIsSelfContainedAndShowsItsDamage) {
  // A name a page could mistake for markup: "a</script><b>&'x.dv" in a folder "a<".
  ::mkdir(testpaths::Scratch("a<").c_str(), 0755);
  const std::string capture = tapetest::ReportCapture().Save("a</script><b>&'x.dv");
  const std::string page = testpaths::Scratch("report_capture.html");
  std::remove(page.c_str());
  const auto run = RunTool({"report", capture, "-o", page});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string done = ": 3 recordings, 4 scenes, 1 damaged stretch, recapture advised (";
  EXPECT_NE(run.out.find(done), std::string::npos) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - 5), " KB)\n") << run.out;
  const std::string html = ReadText(page);
  const std::vector<std::string> refs = References(html);
  EXPECT_EQ(refs.size(), 8u);  // four scenes: thumbnail and larger picture
  for (const std::string& r : refs) EXPECT_EQ(r.rfind("data:image/jpeg;base64,", 0), 0u) << r;
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  // The name is text everywhere: one script element opens and closes for the data, one for
  // the code.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  size_t closes = 0;
  for (size_t at = html.find("</script>"); at != std::string::npos;
       at = html.find("</script>", at + 1)) {
    ++closes;
  }
  EXPECT_EQ(closes, 2u);
  EXPECT_NE(html.find("a&lt;/script&gt;&lt;b&gt;&amp;&#39;x.dv"), std::string::npos);
  // The worst stretch heads the damage table; the verdict says why.
  EXPECT_NE(html.find("<tbody>\n<tr data-first=\"40\" data-last=\"44\">"), std::string::npos);
  EXPECT_NE(html.find("data-verdict=\"recapture\""), std::string::npos);
  EXPECT_EQ(html.find("id=\"clogged-head\""), std::string::npos);  // both heads' sequences

  // The file is there: refused without -y, replaced with it; never over the input.
  EXPECT_EQ(RunTool({"report", capture, "-o", page}).exitCode, 2);
  EXPECT_EQ(RunTool({"report", capture, "-o", page, "-y"}).exitCode, 0);
  EXPECT_EQ(RunTool({"report", capture, "-o", capture, "-y"}).exitCode, 1);
  EXPECT_EQ(RunTool({"report", capture}).exitCode, 1);
  EXPECT_EQ(RunTool({"report", capture, "-o", page, "-y", "--sensitivity", "11"}).exitCode, 1);
}

TEST(ToolReportTest, CleanClipInEachContainerHasNoDamageAndNoTable) {
  struct Case {
    const char* clip;
    const char* container;
    const char* system;  // the facts' system and audio rows
    const char* audio;
  };
  const Case cases[] = {
      {"ntsc_48k.dv", "raw DV", "525/60 (29.97 frames/s), 720×480, 4:3, 25 Mb/s 4:1:1",
       "48 kHz, 16-bit, 1 channel pair, "},
      {"ntsc_48k.avi", "AVI type ", "525/60 (29.97 frames/s)", "48 kHz, 16-bit, 1 channel pair, "},
      {"ntsc_48k.mkv", "Matroska", "525/60 (29.97 frames/s)", "48 kHz, 16-bit, 1 channel pair, "},
      {"dv50_625_audio.mkv", "Matroska", "625/50 (25 frames/s), 720×576, 16:9, 50 Mb/s 4:2:2",
       "48 kHz, 16-bit, 2 channel pairs, "},
      {"dv100_1080_60.dv", "raw DV",
       "1080/60i (29.97 frames/s), 1280×1080 (shown 1920×1080), 16:9, 100 Mb/s 4:2:2",
       "48 kHz, 16-bit, 4 channel pairs, "},
      {"dv100_720p50.dv", "raw DV",
       "720p/50 (50 frames/s), 960×720 (shown 1280×720), 16:9, 100 Mb/s 4:2:2", "no audio"},
  };
  for (const Case& c : cases) {
    const std::string page = testpaths::Scratch("report_clean.html");
    const auto run = RunTool({"report", testpaths::TestData(c.clip), "-o", page, "-y"});
    ASSERT_EQ(run.exitCode, 0) << c.clip << ": " << run.err;
    EXPECT_NE(run.out.find(": 1 recording, 1 scene, 0 damaged stretches, no damage ("),
              std::string::npos)
        << run.out;
    const std::string html = ReadText(page);
    EXPECT_NE(html.find(std::string("<th>container</th><td>") + c.container), std::string::npos)
        << c.clip;
    EXPECT_NE(html.find(std::string("<th>system</th><td>") + c.system), std::string::npos)
        << c.clip;
    EXPECT_NE(html.find(std::string("<th>audio</th><td>") + c.audio), std::string::npos) << c.clip;
    EXPECT_NE(html.find("data-verdict=\"none\""), std::string::npos) << c.clip;
    EXPECT_EQ(html.find("id=\"damage-table\""), std::string::npos) << c.clip;
  }
}

TEST(ToolReportTest, ErrorsOnOneHeadsSequencesGetTheCloggedHeadNote) {
  tapetest::Capture c;
  c.Append(40, 0, tapetest::When(2024, 7, 8, 19, 55));
  for (uint32_t s = 1; s < 10; s += 2) {
    for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(c.Frame(7), s, n, 0xF);
  }
  const std::string page = testpaths::Scratch("report_one_head.html");
  const auto run = RunTool({"report", c.Save("one_head.dv"), "-o", page, "-y"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("id=\"clogged-head\">The video errors lie on the odd DIF sequences only"),
            std::string::npos);
  EXPECT_NE(html.find("data-verdict=\"recapture\""), std::string::npos);  // 1 frame in 40
}

TEST(ToolReportTest, CatalogueGetsAPageBesideEachSidecarAndAnIndex) {
  const std::string folder = testpaths::Scratch("report_catalogue");
  const std::string tapes = testpaths::Scratch("report_tapes");
  ::mkdir(tapes.c_str(), 0755);
  tapetest::ReportCapture().Save("report_tapes/tape1.dv");
  testpaths::WriteAll(tapes + "/clean & new.dv",
                      testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv")));
  for (const char* name : {"tape1", "clean & new"}) {
    for (const char* ext : {".json", ".png", ".html"}) {
      std::remove((folder + "/" + name + ext).c_str());
    }
  }
  std::remove((folder + "/index.html").c_str());
  ASSERT_EQ(RunTool({"catalog", tapes, "-o", folder, "--jobs", "1"}).exitCode, 0);
  const auto run = RunTool({"report", "--catalog", folder});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("tape1.html: 3 recordings, 4 scenes, 1 damaged stretch, recapture"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("index.html: 2 captures\n"), std::string::npos) << run.out;
  const std::string index = ReadText(folder + "/index.html");
  EXPECT_NE(index.find("<a href=\"clean%20%26%20new.html\">"), std::string::npos);
  EXPECT_NE(index.find("<a href=\"tape1.html\">"), std::string::npos);
  EXPECT_NE(index.find("class=\"recapture\">recapture advised"), std::string::npos);
  EXPECT_NE(ReadText(folder + "/clean & new.html").find("data-verdict=\"none\""),
            std::string::npos);

  // Pages and index are there: refused without -y, replaced with it.
  EXPECT_EQ(RunTool({"report", "--catalog", folder}).exitCode, 2);
  EXPECT_EQ(RunTool({"report", "--catalog", folder, "-y"}).exitCode, 0);
  EXPECT_EQ(RunTool({"report", "--catalog", folder, "-o", "x.html"}).exitCode, 1);
  EXPECT_EQ(RunTool({"report", "--catalog", tapes}).exitCode, 2);  // no sidecars there
}

}  // namespace
