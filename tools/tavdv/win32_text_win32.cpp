// UTF-8 and UTF-16 at the Windows boundary.
#include <windows.h>

#include <cstdio>

#include "win32_text.h"

namespace tavdv {

// Converts text between UTF-8 and UTF-16 with one call to size the buffer and a second to fill it,
// and words Windows error codes as POSIX does.
bool WideFromUtf8(const std::string& text, std::wstring* wide) {
  wide->clear();
  // MultiByteToWideChar fails on a length of zero, so empty text must succeed here.
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of turning into replacement
  // characters.
  const int needed =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return false;
  wide->resize(static_cast<size_t>(needed));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &(*wide)[0],
                               needed) == needed;
}

std::string Utf8FromWide(const wchar_t* wide) {
  // Length -1 reads up to the terminator and counts it: L"abc" needs 4, so 1 is an empty string
  // and 0 a failure.
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1) return std::string();
  std::string text(static_cast<size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], needed, nullptr, nullptr);
  // Drops the terminator, which would otherwise stay inside the string.
  text.resize(static_cast<size_t>(needed - 1));
  return text;
}

std::string SystemErrorText(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Permission denied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DIRECTORY:
      return "Is a directory";
    default: {
      char text[48];
      // At most 24 characters, as a Windows unsigned long has up to ten digits.
      std::snprintf(text, sizeof text, "Windows error %lu", code);
      return text;
    }
  }
}

}  // namespace tavdv
