// The help texts of tavdv and of each command.
#ifndef TAVDV_TOOLS_TAVDV_HELP_H_
#define TAVDV_TOOLS_TAVDV_HELP_H_

#include <string>

namespace tavdv {

// The overview: commands, exit codes.
void PrintMainHelp();
// The help of one command; false when there is no such command.
bool PrintCommandHelp(const std::string& command);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_HELP_H_
