// Standard input copied into a temporary file (Windows), deleted when the spool ends or an
// interrupt ends the process.
#include <windows.h>

#include <string>
#include <vector>

#include "stdin_spool.h"
#include "temporary_files.h"
#include "win32_text.h"

namespace tavdv {

StdinSpool::~StdinSpool() {
  if (temporary_.empty()) return;
  std::wstring wide;
  if (WideFromUtf8(temporary_, &wide)) ::DeleteFileW(wide.c_str());
  UnregisterTemporary(&slot_);
}

bool StdinSpool::Fill(std::string* path, std::string* error) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    *error = "cannot make a temporary file for standard input: no temporary folder";
    return false;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    const std::wstring name = std::wstring(folder) + L".tavdv-stdin-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt);
    // The library opens it again by name to read it.
    file = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
    const DWORD code = ::GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      temporary_ = Utf8FromWide(name.c_str());
      slot_ = RegisterTemporary(temporary_);
    } else if (code != ERROR_FILE_EXISTS) {
      *error = "cannot make a temporary file for standard input: " + SystemErrorText(code);
      return false;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot make a temporary file for standard input: no free name";
    return false;
  }
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  std::vector<char> block(1 << 20);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(input, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;  // the writer is done
      *error = "cannot read standard input: " + SystemErrorText(code);
      ok = false;
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!::WriteFile(file, block.data(), got, &put, nullptr) || put != got) {
      *error = "cannot keep standard input: " + SystemErrorText(::GetLastError());
      ok = false;
      break;
    }
  }
  ::CloseHandle(file);
  if (ok) *path = temporary_;
  return ok;
}

}  // namespace tavdv
