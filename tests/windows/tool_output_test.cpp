// The tool's output files on Windows, for what a run of tavdv.exe cannot show on cue: a file
// that appears at the target meanwhile (MoveFileExW must not replace it without -y), and an
// output that is the input under another name. Names are non-ASCII: everything goes through
// the wide calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_paths.h"
#include "tools/tavdv/messages.h"
#include "tools/tavdv/output_file.h"

namespace {

namespace fs = std::filesystem;

fs::path Fresh(const std::string& name) {
  fs::path dir = fs::u8path(testpaths::Scratch(name));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t Entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(WindowsToolOutputTest, WithoutYesAFileMadeMeanwhileIsNotReplaced) {
  const fs::path dir = Fresh("tool_output_race");
  const fs::path target = dir / fs::u8path(u8"Stück 日本.dv");
  tavdv::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(target.u8string(), false, &error)) << error;
  std::fputs("new", out.Stream());
  Write(target, "old");
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_NE(error.find("-y writes over it"), std::string::npos) << error;
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(dir), 1u);

  // With -y the complete file replaces it.
  tavdv::OutputFile forced;
  ASSERT_TRUE(forced.Open(target.u8string(), true, &error)) << error;
  std::fputs("new", forced.Stream());
  EXPECT_TRUE(forced.Commit(&error)) << error;
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(dir), 1u);
}

TEST(WindowsToolOutputTest, AnInputUnderAnotherNameIsRefused) {
  const fs::path dir = Fresh("tool_output_input");
  const fs::path input = dir / fs::u8path(u8"Band é.dv");
  const fs::path link = dir / fs::u8path(u8"Verknüpfung.dv");
  Write(input, "frames");
  fs::create_hard_link(input, link);
  tavdv::OutputRules rules;
  rules.inputs = {input.u8string()};
  rules.overwrite = true;
  EXPECT_EQ(tavdv::CheckOutput(link.u8string(), rules), tavdv::kExitUsage);
  EXPECT_EQ(tavdv::CheckOutput((dir / "new.dv").u8string(), rules), tavdv::kExitOk);
  EXPECT_EQ(tavdv::CheckOutput(dir.u8string(), rules), tavdv::kExitCannotOpen);
  EXPECT_EQ(Read(input), "frames");
}

}  // namespace
