// The catalogue's jobs as processes on Windows: CreateProcessW of the tool's own program.
#include <windows.h>

#include <algorithm>

#include "catalog_processes.h"
#include "messages.h"
#include "win32_text.h"

namespace tavdv {

namespace {

// One argument as the C runtime splits a command line: quoted, with the backslashes before a
// quote doubled.
void AppendArgument(const std::wstring& argument, std::wstring* line) {
  if (!line->empty()) *line += L' ';
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line->append(backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  line->append(backslashes * 2, L'\\');
  *line += L'"';
}

int ChildCode(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return kExitFailure;
  if (code == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) return kExitInterrupted;
  return code <= 255 ? static_cast<int>(code) : kExitFailure;
}

}  // namespace

int RunInProcesses(const std::vector<std::string>& captures, const std::string& outDir,
                   uint32_t jobs) {
  std::wstring self(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
  if (length == 0 || length >= self.size()) {
    PrintError("cannot find the tavdv program to run the captures side by side");
    return kExitFailure;
  }
  self.resize(length);
  int worst = kExitOk;
  std::vector<HANDLE> running;
  auto reap = [&] {
    const DWORD which = ::WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(),
                                                 FALSE, INFINITE);
    const size_t index = which - WAIT_OBJECT_0;
    if (index >= running.size()) {
      // Nothing to wait on any more: count them all as failed rather than wait forever.
      for (HANDLE h : running) ::CloseHandle(h);
      running.clear();
      worst = std::max(worst, static_cast<int>(kExitFailure));
      return;
    }
    worst = std::max(worst, ChildCode(running[index]));
    ::CloseHandle(running[index]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
  };
  // WaitForMultipleObjects takes at most 64 handles.
  jobs = std::min<uint32_t>(jobs, MAXIMUM_WAIT_OBJECTS);
  for (const std::string& capture : captures) {
    while (running.size() >= jobs) reap();
    std::wstring line;
    bool valid = true;
    for (const std::string& a :
         {std::string("tavdv"), std::string("catalog"), capture, std::string("-o"), outDir,
          std::string("--jobs"), std::string("1")}) {
      std::wstring wide;
      valid = valid && WideFromUtf8(a, &wide);
      AppendArgument(wide, &line);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!valid || !::CreateProcessW(self.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &process)) {
      PrintError(capture + ": cannot start its job: " +
                 (valid ? SystemErrorText(::GetLastError()) : "the path is not valid UTF-8"));
      worst = std::max(worst, static_cast<int>(kExitFailure));
      continue;
    }
    ::CloseHandle(process.hThread);
    running.push_back(process.hProcess);
  }
  while (!running.empty()) reap();
  return worst;
}

}  // namespace tavdv
