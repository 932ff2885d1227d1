// Counts in the tool's messages agree with their nouns: a one-frame file holds "1 whole
// frame", not "1 whole frames".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::RunTool;

TEST(ToolWordingTest, OnesAreSingular) {
  // The head-clog capture is a single 525/60 frame.
  const std::string one = testpaths::Sample("jj_video-tools_sony_head_clog.dv");
  const std::string wav = testpaths::Scratch("one_channel.wav");
  struct Case {
    std::vector<std::string> args;
    bool toStandardError;
    std::string mustSay;
  };
  const Case cases[] = {
      {{"info", one}, false, "120000 bytes = 1 whole frame)"},
      {{"frame", one, "1", "-o", testpaths::Scratch("x.png")}, true, "it holds 1 frame (0 to 0)"},
      {{"scenes", one, "--to", "1"}, true, "it holds 1 frame (0 to 0)"},
      {{"audio", one, "-o", wav, "--channels", "1"}, false, " samples, 1 channel, "},
      {{"audio", one, "-o", wav, "--count", "1", "-y"}, false, ": 1 sample, 2 channels"},
      {{"check", one}, false, ": 1 frame checked, 1 damaged"},
      {{"recordings", one}, false, ": 1 recording in 1 frame"},
      {{"check", one}, false, "worst stretch: frames 0 to 0 (1 frame)"},
  };
  for (const Case& c : cases) {
    const auto run = RunTool(c.args);
    const std::string& text = c.toStandardError ? run.err : run.out;
    EXPECT_NE(text.find(c.mustSay), std::string::npos) << c.args[0] << ":\n" << text;
  }
}

}  // namespace
