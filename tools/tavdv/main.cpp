// tavdv: inspect raw DV files, export frames and audio, find scenes. A host of the tavdv
// library that uses only its public header. The entry point is per system (main_posix.cpp,
// main_win32.cpp); both hand UTF-8 arguments to ToolMain.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "help.h"
#include "messages.h"
#include "tool_main.h"

namespace {

// Runs the command named in argv[1].
int Dispatch(int argc, char** argv) {
  using namespace tavdv;
  if (argc < 2) {
    PrintMainHelp();
    return kExitUsage;
  }
  const std::string command = argv[1];
  if (command == "-h" || command == "--help") {
    PrintMainHelp();
    return kExitOk;
  }
  if (command == "--version") {
    PrintVersion();
    return kExitOk;
  }
  if (command == "help") {
    if (argc < 3) {
      PrintMainHelp();
      return kExitOk;
    }
    if (!PrintCommandHelp(argv[2]))
      return FailUsage("", std::string("no command '") + argv[2] + "'");
    return kExitOk;
  }
  if (command == "info") return RunInfo(argc, argv, 2);
  if (command == "frame") return RunFrame(argc, argv, 2);
  if (command == "audio") return RunAudio(argc, argv, 2);
  if (command == "scenes") return RunScenes(argc, argv, 2);
  if (command == "recordings") return RunRecordings(argc, argv, 2);
  if (command == "split") return RunSplit(argc, argv, 2);
  if (command == "rewrap") return RunRewrap(argc, argv, 2);
  if (command == "check") return RunCheck(argc, argv, 2);
  if (command == "merge") return RunMerge(argc, argv, 2);
  if (command == "subtitles") return RunSubtitles(argc, argv, 2);
  if (command == "report") return RunReport(argc, argv, 2);
  if (command == "catalog") return RunCatalog(argc, argv, 2);
  return FailUsage("", "unknown command '" + command + "'");
}

}  // namespace

namespace tavdv {

int ToolMain(int argc, char** argv) {
  const int code = Dispatch(argc, argv);
  // Output that never reached its file (a full disk, a closed pipe) is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "tavdv: cannot write standard output: %s\n", std::strerror(errno));
    return code == kExitOk ? kExitCannotOpen : code;
  }
  return code;
}

}  // namespace tavdv
