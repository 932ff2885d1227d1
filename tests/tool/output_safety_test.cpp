// No command destroys a file: an output that is one of the inputs is refused, a failed write
// leaves devices and existing files as they were, and nothing existing is replaced without -y.
// Each case runs in a private folder whose every entry (the source, links, device nodes made
// with mknod, existing files) is compared before and after.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::RunTool;

constexpr size_t kFrame = 120000;

// Everything in a folder: regular files by their bytes, links by their target, device nodes
// by their numbers.
using FolderState = std::map<std::string, std::string>;

class Folder {
 public:
  explicit Folder(const std::string& name) : dir_(testpaths::Scratch(name)) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Ten frames of a clip with audio: one recording, a few scenes' worth of pictures.
    std::vector<uint8_t> clip = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
    clip.resize(10 * kFrame);
    testpaths::WriteAll(Path("source.dv"), clip);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Source() const { return Path("source.dv"); }
  void File(const std::string& name, const std::string& text) const {
    testpaths::WriteAll(Path(name), std::vector<uint8_t>(text.begin(), text.end()));
  }
  void Link(const std::string& name, const std::string& target) const {
    std::filesystem::create_symlink(target, Path(name));
  }
  void HardLink(const std::string& name, const std::string& target) const {
    std::filesystem::create_hard_link(Path(target), Path(name));
  }
  // A character device node of this folder's own; false where the process may not make one.
  bool Device(const std::string& name, unsigned major, unsigned minor) const {
    return ::mknod(Path(name).c_str(), S_IFCHR | 0666, makedev(major, minor)) == 0;
  }

  FolderState State() const {
    FolderState state;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      struct stat info;
      ::lstat(entry.path().c_str(), &info);
      if (S_ISLNK(info.st_mode)) {
        state[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
      } else if (S_ISCHR(info.st_mode)) {
        state[name] = "device " + std::to_string(major(info.st_rdev)) + "," +
                      std::to_string(minor(info.st_rdev));
      } else {
        const std::vector<uint8_t> bytes = testpaths::ReadAll(entry.path().string());
        state[name] = "file " + std::string(bytes.begin(), bytes.end());
      }
    }
    return state;
  }

 private:
  std::string dir_;
};

// Names in `after` that `before` lacks or holds otherwise, for the failure message.
std::string Changes(const FolderState& before, const FolderState& after) {
  std::string text;
  for (const auto& [name, what] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      text += " removed " + name + ";";
    } else if (it->second != what) {
      text += " changed " + name + ";";
    }
  }
  for (const auto& [name, what] : after) {
    if (before.count(name) == 0) text += " added " + name + ";";
  }
  return text;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + " ";
  return text;
}

// The commands that write a file, each writing to `out` (-y where `overwrite`).
std::vector<std::vector<std::string>> Writers(const std::string& source, const std::string& png,
                                              const std::string& wav, const std::string& dv,
                                              bool overwrite) {
  std::vector<std::vector<std::string>> runs = {
      {"audio", source, "-o", wav},       {"audio", source, "-o", wav, "--frame-mode"},
      {"frame", source, "0", "-o", png},  {"frame", source, "0", "--format", "raw", "-o", dv},
      {"scenes", source, "--sheet", png}, {"split", source, "-o", dv},
  };
  if (overwrite) {
    for (auto& run : runs) run.push_back("-y");
  }
  return runs;
}

// Writes to files are cut at `bytes` for the tool run while it lives (EFBIG, not SIGXFSZ):
// a disk that fills up under a file being replaced.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_ = {};
  sighandler_t oldHandler_ = SIG_DFL;
};

TEST(ToolOutputSafetyTest, AnOutputThatIsAnInputIsRefusedAndNothingIsTouched) {
  const Folder folder("safety_input");
  folder.Link("link.png", "source.dv");
  folder.Link("link.wav", folder.Source());
  folder.Link("link.dv", "source.dv");
  folder.HardLink("hard.png", "source.dv");
  folder.HardLink("hard.wav", "source.dv");
  folder.HardLink("hard.dv", "source.dv");
  const FolderState before = folder.State();
  const std::string src = folder.Source();
  std::vector<std::vector<std::string>> runs = {{"audio", src, "-o", src}};
  for (const char* kind : {"link", "hard"}) {
    const std::string name = folder.Path(kind);
    for (bool overwrite : {false, true}) {
      for (const auto& run : Writers(src, name + ".png", name + ".wav", name + ".dv", overwrite)) {
        runs.push_back(run);
      }
    }
  }
  for (bool overwrite : {false, true}) {
    for (const auto& run : Writers(src, src, src, src, overwrite)) {
      if (run[0] == "frame" && run[3] == "-o") continue;  // a .dv name is no picture anyway
      runs.push_back(run);
    }
  }
  for (const auto& args : runs) {
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 1) << Joined(args) << "\n" << run.err;
    EXPECT_NE(run.err.find("is the input file"), std::string::npos) << Joined(args) << run.err;
    EXPECT_EQ(Changes(before, folder.State()), "") << Joined(args);
  }
}

TEST(ToolOutputSafetyTest, AFailedWriteLeavesDevicesAndExistingFilesAsTheyWere) {
  const Folder folder("safety_devices");
  if (!folder.Device("full", 1, 7) || !folder.Device("null", 1, 3)) {
    GTEST_SKIP() << "making device nodes needs root";
  }
  const std::string src = folder.Source();
  const std::string full = folder.Path("full");
  const std::string null = folder.Path("null");
  const FolderState before = folder.State();
  // A full disk behind a device: the write fails, the node stays.
  for (const auto& args : Writers(src, full, full, full, false)) {
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 2) << Joined(args) << "\n" << run.err;
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << Joined(args) << run.err;
    EXPECT_EQ(Changes(before, folder.State()), "") << Joined(args);
  }
  // A device that takes everything: the run succeeds and the node stays.
  for (const auto& args : Writers(src, null, null, null, false)) {
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << Joined(args) << "\n" << run.err;
    EXPECT_EQ(Changes(before, folder.State()), "") << Joined(args);
  }
}

TEST(ToolOutputSafetyTest, AWriteCutShortLeavesTheOldFileOrNothing) {
  const Folder folder("safety_cut");
  const std::string src = folder.Source();
  for (const char* name : {"old.png", "old.wav", "old.dv"}) folder.File(name, "precious");
  const FolderState before = folder.State();
  // Over existing files with -y, and to new names: every output is larger than the limit.
  for (const bool overwrite : {true, false}) {
    const std::string base = folder.Path(overwrite ? "old" : "new");
    for (const auto& args : Writers(src, base + ".png", base + ".wav", base + ".dv", overwrite)) {
      tooltest::ToolResult run;
      {
        const FileSizeLimit limit(1024);
        run = RunTool(args);
      }
      EXPECT_EQ(run.exitCode, 2) << Joined(args) << "\n" << run.err;
      EXPECT_EQ(Changes(before, folder.State()), "") << Joined(args);
    }
  }
}

TEST(ToolOutputSafetyTest, NothingExistingIsReplacedWithoutYes) {
  const Folder folder("safety_overwrite");
  const std::string src = folder.Source();
  for (const char* name : {"old.png", "old.wav", "old.dv", "target.wav"}) {
    folder.File(name, "precious");
  }
  folder.Link("link.wav", "target.wav");
  ::chmod(folder.Path("old.wav").c_str(), 0600);  // a private file stays private
  const FolderState before = folder.State();
  const std::string old = folder.Path("old");
  for (const auto& args : Writers(src, old + ".png", old + ".wav", old + ".dv", false)) {
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 2) << Joined(args) << "\n" << run.err;
    EXPECT_NE(run.err.find("exists; -y writes over it"), std::string::npos)
        << Joined(args) << run.err;
    EXPECT_EQ(Changes(before, folder.State()), "") << Joined(args);
    EXPECT_TRUE(run.out.empty()) << Joined(args) << run.out;
  }
  // WAV data under another format's name is refused as a picture under .jpg is.
  const auto mp3 = RunTool({"audio", src, "-o", folder.Path("out.mp3")});
  EXPECT_EQ(mp3.exitCode, 1) << mp3.err;
  EXPECT_NE(mp3.err.find("audio is written as WAV"), std::string::npos) << mp3.err;
  EXPECT_EQ(Changes(before, folder.State()), "");

  // With -y each output replaces the old file whole; a link stays a link to what it named.
  for (const auto& args : Writers(src, old + ".png", old + ".wav", old + ".dv", true)) {
    const auto run = RunTool(args);
    EXPECT_EQ(run.exitCode, 0) << Joined(args) << "\n" << run.err;
  }
  EXPECT_TRUE(tooltest::ReadPng(old + ".png").ok);
  EXPECT_TRUE(tooltest::ReadWav(old + ".wav").ok);
  struct stat replaced;
  ASSERT_EQ(::stat((old + ".wav").c_str(), &replaced), 0);
  EXPECT_EQ(replaced.st_mode & 0777, 0600u);
  EXPECT_EQ(testpaths::ReadAll(old + ".dv"), testpaths::ReadAll(src));
  ASSERT_EQ(RunTool({"audio", src, "-o", folder.Path("link.wav"), "-y"}).exitCode, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.wav")));
  EXPECT_TRUE(tooltest::ReadWav(folder.Path("target.wav")).ok);
  // Nothing else came or went: no temporary file is left beside the outputs.
  const FolderState after = folder.State();
  EXPECT_EQ(after.size(), before.size()) << Changes(before, after);
}

}  // namespace
