// Steps every command shares: parsing its arguments (with --help) and the --pulldown option.
#ifndef TAVDV_TOOLS_TAVDV_COMMAND_COMMON_H_
#define TAVDV_TOOLS_TAVDV_COMMAND_COMMON_H_

#include <string>
#include <vector>

#include "args.h"
#include "dv_session.h"

namespace tavdv {

// Returned by BeginCommand when the command should go on.
constexpr int kContinue = -1;

// Parses the command's arguments. Prints the command's help and returns kExitOk for --help;
// prints a usage error and returns kExitUsage for a fault, also when the number of positional
// arguments is outside [minPositional, maxPositional]; else returns kContinue.
int BeginCommand(const std::string& command, int argc, char** argv, int first,
                 const std::vector<OptionSpec>& specs, size_t minPositional, size_t maxPositional,
                 ParsedArgs* args);

// Reads --pulldown auto|0-4|16|18. False (with *error set) for any other value.
bool ReadPulldown(const ParsedArgs& args, PulldownChoice* choice, std::string* error);

// The option entry of --pulldown.
constexpr OptionSpec kPulldownOption = {"pulldown", 0, true};

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_COMMAND_COMMON_H_
