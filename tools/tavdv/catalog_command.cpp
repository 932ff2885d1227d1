// tavdv catalog: a sidecar and a contact sheet for every capture of files and folders, the
// captures side by side in processes of their own, one line each.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "catalog_job.h"
#include "command_common.h"
#include "commands.h"
#include "messages.h"
#include "usable_cores.h"

extern char** environ;

namespace tavdv {

namespace {

bool IsDvName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 3);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".dv";
}

// The .dv files under folder, in every subfolder, sorted by path.
void AddFolder(const std::string& folder, std::vector<std::string>* captures) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      AddFolder(path, captures);
    } else if (S_ISREG(status.st_mode) && IsDvName(name)) {
      captures->push_back(path);
    }
  }
}

// Makes folder and its parents; false with *error.
bool MakeFolder(const std::string& folder, std::string* error) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = std::strerror(errno);
      return false;
    }
  }
  struct stat status;
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *error = "not a folder";
    return false;
  }
  return true;
}

// The exit code of a finished child.
int ChildCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? kExitInterrupted : kExitFailure;
}

// Runs each capture's job in a process of its own, at most jobs at once; the worst code.
int RunInProcesses(const std::vector<std::string>& captures, const std::string& outDir,
                   uint32_t jobs) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    PrintError("cannot find the tavdv binary to run the captures side by side");
    return kExitFailure;
  }
  self[length] = '\0';
  int worst = kExitOk;
  size_t running = 0;
  auto reap = [&] {
    int status = 0;
    if (::waitpid(-1, &status, 0) > 0) {
      --running;
      worst = std::max(worst, ChildCode(status));
    }
  };
  for (const std::string& capture : captures) {
    while (running >= jobs) reap();
    std::vector<std::string> args = {"tavdv", "catalog", capture, "-o", outDir, "--jobs", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
      PrintError(capture + ": cannot start its job: " + std::strerror(errno));
      worst = std::max(worst, static_cast<int>(kExitFailure));
      continue;
    }
    ++running;
  }
  while (running > 0) reap();
  return worst;
}

}  // namespace

int RunCatalog(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("catalog", argc, argv, first,
                                 {{"output", 'o', true}, {"jobs", 'j', true}}, 1, SIZE_MAX, &args);
  if (begun != kContinue) return begun;
  if (!args.Has("output")) return FailUsage("catalog", "missing -o OUTDIR");
  std::string error;
  int64_t jobs = UsableCores();
  if (!OptionInt64(args, "jobs", 1, 1024, &jobs, &error)) return FailUsage("catalog", error);
  const std::string outDir = args.Get("output");

  std::vector<std::string> captures;
  for (const std::string& given : args.positional) {
    struct stat status;
    if (::stat(given.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      AddFolder(given, &captures);
    } else {
      captures.push_back(given);  // a missing file is reported by its job
    }
  }
  if (captures.empty()) {
    PrintError("no .dv files in " + args.positional[0] +
               (args.positional.size() > 1 ? ", ..." : ""));
    return kExitCannotOpen;
  }
  if (!MakeFolder(outDir, &error)) {
    PrintError(outDir + ": cannot make the output folder: " + error);
    return kExitCannotOpen;
  }
  if (jobs == 1 || captures.size() == 1) {
    int worst = kExitOk;
    for (const std::string& capture : captures) {
      worst = std::max(worst, CatalogCapture(capture, outDir));
      std::fflush(stdout);
    }
    return worst;
  }
  std::fflush(stdout);
  return RunInProcesses(captures, outDir, static_cast<uint32_t>(jobs));
}

}  // namespace tavdv
