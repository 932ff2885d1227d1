// Whether the tool talks to a terminal, and how wide it is.
#ifndef TAVDV_TOOLS_TAVDV_TERMINAL_H_
#define TAVDV_TOOLS_TAVDV_TERMINAL_H_

namespace tavdv {

// True when standard error is a terminal (on Windows a console, then also made to follow the
// escape sequences a progress line uses).
bool StderrIsTerminal();
// True when standard output is a terminal.
bool StdoutIsTerminal();
// Columns of the terminal on standard error; 80 when unknown or narrower than 20.
int TerminalColumns();

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TERMINAL_H_
