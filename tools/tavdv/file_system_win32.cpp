// The file-system facts on Windows, through the wide-character calls.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "file_system.h"
#include "win32_text.h"

namespace tavdv {

namespace {

// FILETIME counts 100 ns from 1601.
int64_t NsSince1970(const FILETIME& time) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - 116444736000000000LL) * 100;
}

// Opened for its attributes only, links followed; folders too.
HANDLE OpenForAttributes(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

PathStatus StatPath(const std::string& path) {
  PathStatus out;
  std::wstring wide;
  if (!WideFromUtf8(path, &wide) || wide.empty()) {
    out.error = "No such file or directory";
    return out;
  }
  const HANDLE handle = OpenForAttributes(wide);
  if (handle == INVALID_HANDLE_VALUE) {
    out.error = SystemErrorText(::GetLastError());
    return out;
  }
  out.exists = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    out.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.regular = !out.directory;
    out.size =
        static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    out.modifiedNs = NsSince1970(info.ftLastWriteTime);
  }
  ::CloseHandle(handle);
  return out;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring wide;
  if (!WideFromUtf8(folder, &wide)) return names;
  if (!wide.empty() && wide.back() != L'/' && wide.back() != L'\\') wide += L'\\';
  wide += L'*';
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileW(wide.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeFolders(const std::string& folder, std::string* error) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && !IsFolderSeparator(folder[at])) continue;
    const std::string part = folder.substr(0, at);
    std::wstring wide;
    if (!WideFromUtf8(part, &wide)) {
      *error = "the path is not valid UTF-8";
      return false;
    }
    // A drive ("C:") or a part that is there already is no failure.
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_ALREADY_EXISTS && !StatPath(part).directory &&
          !(part.size() == 2 && part[1] == ':')) {
        *error = SystemErrorText(code);
        return false;
      }
    }
  }
  if (!StatPath(folder).directory) {
    *error = "not a folder";
    return false;
  }
  return true;
}

bool ResolvedPath(const std::string& path, std::string* resolved) {
  std::wstring wide;
  if (!WideFromUtf8(path, &wide) || wide.empty()) return false;
  const HANDLE handle = OpenForAttributes(wide);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::wstring full(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(
      handle, &full[0], static_cast<DWORD>(full.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  ::CloseHandle(handle);
  if (length == 0 || length >= full.size()) return false;
  full.resize(length);
  // The "\\?\" form back to the one users write.
  if (full.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    full = L"\\" + full.substr(7);
  } else if (full.compare(0, 4, L"\\\\?\\") == 0) {
    full = full.substr(4);
  }
  *resolved = Utf8FromWide(full.c_str());
  return true;
}

bool RemoveFile(const std::string& path) {
  std::wstring wide;
  return WideFromUtf8(path, &wide) && ::DeleteFileW(wide.c_str());
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  std::wstring widePath, wideMode;
  if (!WideFromUtf8(path, &widePath) || !WideFromUtf8(mode, &wideMode)) return nullptr;
  return ::_wfopen(widePath.c_str(), wideMode.c_str());
}

bool StreamAppends(std::FILE*) { return false; }

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace tavdv
