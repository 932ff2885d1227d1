// Steps every command shares.
#include "command_common.h"

#include <cstdint>

#include "help.h"
#include "messages.h"

namespace tavdv {

int BeginCommand(const std::string& command, int argc, char** argv, int first,
                 const std::vector<OptionSpec>& specs, size_t minPositional, size_t maxPositional,
                 ParsedArgs* args) {
  std::string error;
  if (!ParseArgs(argc, argv, first, specs, args, &error)) return FailUsage(command, error);
  if (args->help) {
    PrintCommandHelp(command);
    return kExitOk;
  }
  if (args->positional.size() < minPositional) {
    return FailUsage(command, minPositional == 1 ? "missing FILE" : "missing arguments");
  }
  if (args->positional.size() > maxPositional) {
    return FailUsage(command, "unexpected argument '" + args->positional[maxPositional] + "'");
  }
  return kContinue;
}

bool ReadPulldown(const ParsedArgs& args, PulldownChoice* choice, std::string* error) {
  *choice = PulldownChoice();
  if (!args.Has("pulldown")) return true;
  return ParsePulldown(args.Get("pulldown"), choice, error);
}

}  // namespace tavdv
