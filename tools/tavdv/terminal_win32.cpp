// The console on Windows.
#include <windows.h>

#include "terminal.h"

namespace tavdv {

namespace {

bool IsConsole(DWORD which, DWORD* mode) {
  return ::GetConsoleMode(::GetStdHandle(which), mode) != 0;
}

}  // namespace

bool StderrIsTerminal() {
  DWORD mode = 0;
  if (!IsConsole(STD_ERROR_HANDLE, &mode)) return false;
  // The progress line returns the cursor and clears to the end of the line by escape
  // sequences; a console that cannot follow them gets no bar.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE),
                          mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool StdoutIsTerminal() {
  DWORD mode = 0;
  return IsConsole(STD_OUTPUT_HANDLE, &mode);
}

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns >= 20) return columns;
  }
  return 80;
}

}  // namespace tavdv
