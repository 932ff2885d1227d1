// CTavFile over a Win32 file handle, the system's own half: the host's UTF-16 path as given,
// opening and duplicating handles, sizes and stamps, reads at explicit offsets (OVERLAPPED);
// the rest is utility/tav_file_common.cpp.
#include "platform/tav_file.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "utility/tav_file_state.h"

static_assert(sizeof(wchar_t) == 2, "Windows paths are UTF-16");

namespace {

// The absolute form of the path, taken once at construction, so that a later change of the
// working directory cannot make a reopen reach another file. Null when it cannot be had.
wchar_t* AbsolutePath(const wchar_t* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  const DWORD needed = ::GetFullPathNameW(path, 0, nullptr, nullptr);
  if (needed == 0) return nullptr;
  auto* full = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(needed) * sizeof(wchar_t)));
  if (full == nullptr) return nullptr;
  const DWORD written = ::GetFullPathNameW(path, needed, full, nullptr);
  if (written == 0 || written >= needed) {
    std::free(full);
    return nullptr;
  }
  return full;
}

// Opens for shared reading with the access hint. Only disk files can be read by position: a
// pipe, a console or a character device is refused (directories do not open without backup
// semantics).
HANDLE OpenForPositionalReads(const wchar_t* path, uint32_t openFlags) {
  const DWORD hint =
      openFlags == kTavFileReadRandomAccess ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE handle =
      ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | hint, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return ::GetFileInformationByHandle(a, &x) && ::GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace

using namespace tavfile;

int64_t CTavFile::State::ReadAt(void* dest, uint32_t count, int64_t offset) const {
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t done = 0;
  while (done < count) {
    const uint64_t at = static_cast<uint64_t>(offset) + done;
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!::ReadFile(handle, out + done, count - done, &got, &where)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

wchar_t* CTavFile::State::OpenPathOf(const wchar_t* path) { return AbsolutePath(path); }

bool CTavFile::State::Open(uint32_t openFlags) {
  handle = OpenForPositionalReads(openPath, openFlags);
  return handle != INVALID_HANDLE_VALUE;
}

bool CTavFile::State::DuplicateInto(State* copy, uint32_t openFlags) const {
  // A handle of its own on the very file this one reads, with its own access hint; else a
  // duplicate of this handle (reads name their offsets, so the two share no position).
  const DWORD hint =
      openFlags == kTavFileReadRandomAccess ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
  // Wine reopens by name, which may reach another file after a rename: the new handle counts
  // only when it names the same file (volume and file index).
  HANDLE duplicate = ::ReOpenFile(handle, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, hint);
  if (duplicate != INVALID_HANDLE_VALUE && !SameFile(duplicate, handle)) {
    ::CloseHandle(duplicate);
    duplicate = INVALID_HANDLE_VALUE;
  }
  if (duplicate == INVALID_HANDLE_VALUE &&
      !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  copy->handle = duplicate;
  copy->openPath = CopyWide(openPath);
  return true;
}

void CTavFile::CloseFile() {
  if (state_ != nullptr && state_->handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(state_->handle);
    state_->handle = INVALID_HANDLE_VALUE;
  }
}

int64_t CTavFile::GetFileSize() {
  if (!IsFileOpened()) return 0;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(state_->handle, &size)) return 0;
  return static_cast<int64_t>(size.QuadPart);
}

bool CTavFile::GetFileStamp(TavFileStamp* stamp) {
  if (!IsFileOpened()) return false;
  FILE_BASIC_INFO basic;
  LARGE_INTEGER size;
  if (!::GetFileInformationByHandleEx(state_->handle, FileBasicInfo, &basic, sizeof basic) ||
      !::GetFileSizeEx(state_->handle, &size)) {
    return false;
  }
  stamp->size = static_cast<int64_t>(size.QuadPart);
  stamp->modified = static_cast<int64_t>(basic.LastWriteTime.QuadPart);
  stamp->changed = static_cast<int64_t>(basic.ChangeTime.QuadPart);
  return true;
}
