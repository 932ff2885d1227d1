// The tool's entry point on Windows: the wide command line as UTF-8, standard streams in
// binary (a PNG or WAV written to standard output keeps its bytes; lines end in "\n" as on
// POSIX), and the console taking UTF-8 so that names print as they are.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool_main.h"
#include "win32_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(tavdv::Utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& a : arguments) pointers.push_back(&a[0]);
  pointers.push_back(nullptr);
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // The console's code page outlives the program: put it back.
  const UINT codePage = ::GetConsoleOutputCP();
  ::SetConsoleOutputCP(CP_UTF8);
  const int code = tavdv::ToolMain(argc, pointers.data());
  if (codePage != 0) ::SetConsoleOutputCP(codePage);
  return code;
}
