// Interrupts on Windows: one console control handler. Ctrl-C or Ctrl-Break during a run that
// can stop early asks it to stop; any other time, and on closing the console, logging off or
// shutting down, the tool's temporary files are removed and the process ends as it would.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "interrupts.h"
#include "temporary_files.h"
#include "win32_text.h"

namespace tavdv {

namespace {

std::atomic<int> gStopRequested{0};
std::atomic<int> gStopScopes{0};

// Called on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && gStopScopes.load() > 0) {
    gStopRequested.store(1);
    return TRUE;
  }
  RemoveRegisteredTemporaries();
  return FALSE;  // the next handler, at last the system's, ends the process
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
  InstallHandler();
  gStopRequested.store(0);
  gStopScopes.fetch_add(1);
}

StopOnInterrupt::~StopOnInterrupt() { gStopScopes.fetch_sub(1); }

bool StopRequested() { return gStopRequested.load() != 0; }

void InstallInterruptCleanup() { InstallHandler(); }

void RemoveFileAtInterrupt(const char* path) {
  std::wstring wide;
  if (WideFromUtf8(path, &wide)) ::DeleteFileW(wide.c_str());
}

}  // namespace tavdv
