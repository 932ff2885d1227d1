// The catalogue's jobs as processes on POSIX systems: posix_spawn of /proc/self/exe.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalog_processes.h"
#include "messages.h"

extern char** environ;

namespace tavdv {

namespace {

// The exit code of a finished child.
int ChildCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? kExitInterrupted : kExitFailure;
}

}  // namespace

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
    argv.reserve(args.size() + 1);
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

}  // namespace tavdv
