// The tool's entry point on POSIX systems, where arguments are bytes (UTF-8 by convention).
#include "tool_main.h"

int main(int argc, char** argv) { return tavdv::ToolMain(argc, argv); }
