// tavdv catalog: a sidecar and a contact sheet for every capture of files and folders, the
// captures side by side in processes of their own, one line each.
#include <algorithm>
#include <string>
#include <vector>

#include "args.h"
#include "catalog_job.h"
#include "catalog_processes.h"
#include "command_common.h"
#include "commands.h"
#include "file_system.h"
#include "messages.h"
#include "usable_cores.h"

namespace tavdv {

namespace {

// Raw DV as cameras and capture programs (.dv) and decks and capture cards (.dif) name it.
bool IsDvName(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string end = name.substr(dot);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == ".dv" || end == ".dif";
}

// The .dv and .dif files under folder, in every subfolder, sorted by path.
void AddFolder(const std::string& folder, std::vector<std::string>* captures) {
  for (const std::string& name : FolderNames(folder)) {
    std::string path = folder;
    if (!IsFolderSeparator(folder.back())) path += '/';
    path += name;
    const PathStatus status = StatPath(path);
    if (status.directory) {
      AddFolder(path, captures);
    } else if (status.regular && IsDvName(name)) {
      captures->push_back(path);
    }
  }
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
    if (StatPath(given).directory) {
      AddFolder(given, &captures);
    } else {
      captures.push_back(given);  // a missing file is reported by its job
    }
  }
  if (captures.empty()) {
    PrintError("no .dv or .dif files in " + args.positional[0] +
               (args.positional.size() > 1 ? ", ..." : ""));
    return kExitCannotOpen;
  }
  if (!MakeFolders(outDir, &error)) {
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
