// The output module on its own, for what a run of the binary cannot show on cue: a fatal
// signal while a file is being written, and a file that appears at the target meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/test_paths.h"
#include "tools/tavdv/output_file.h"

namespace {

std::string Fresh(const std::string& name) {
  std::string dir = testpaths::Scratch(name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

size_t Entries(const std::string& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    static_cast<void>(entry);
    ++n;
  }
  return n;
}

TEST(ToolOutputFileTest, AFatalSignalWhileWritingLeavesTheOldFileAndNoTemporary) {
  const std::string dir = Fresh("output_file_signal");
  const std::string target = dir + "/out.wav";
  testpaths::WriteAll(target, {'o', 'l', 'd'});
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tavdv::OutputFile out;
      std::string error;
      if (!out.Open(target, true, &error)) ::_exit(1);
      std::fputs("half a file", out.Stream());
      std::fflush(out.Stream());
      ::raise(signal);
      ::_exit(2);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(testpaths::ReadAll(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Entries(dir), 1u) << "a temporary file was left";
  }
}

TEST(ToolOutputFileTest, WithoutYesAFileMadeMeanwhileIsNotReplaced) {
  const std::string dir = Fresh("output_file_race");
  const std::string target = dir + "/piece.dv";
  tavdv::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(target, false, &error)) << error;
  std::fputs("new", out.Stream());
  testpaths::WriteAll(target, {'o', 'l', 'd'});
  EXPECT_FALSE(out.Commit(&error));
  EXPECT_NE(error.find("-y writes over it"), std::string::npos) << error;
  EXPECT_EQ(testpaths::ReadAll(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(dir), 1u);

  // With -y the complete file replaces it.
  tavdv::OutputFile forced;
  ASSERT_TRUE(forced.Open(target, true, &error)) << error;
  std::fputs("new", forced.Stream());
  EXPECT_TRUE(forced.Commit(&error)) << error;
  EXPECT_EQ(testpaths::ReadAll(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(Entries(dir), 1u);
}

}  // namespace
