// The tool's work behind the system's entry point.
#ifndef TAVDV_TOOLS_TAVDV_TOOL_MAIN_H_
#define TAVDV_TOOLS_TAVDV_TOOL_MAIN_H_

namespace tavdv {

// argv in UTF-8, as main() gets it on POSIX systems; returns the exit code.
int ToolMain(int argc, char** argv);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TOOL_MAIN_H_
