// CTavFile over a Win32 file handle: the host's UTF-16 path as given, reads at explicit offsets
// (OVERLAPPED), never a write.
#include "platform/tav_file.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <new>

static_assert(sizeof(wchar_t) == 2, "Windows paths are UTF-16");

namespace {

constexpr uint32_t kFileOk = 0;
constexpr uint32_t kFileNotOpen = 1;
constexpr uint32_t kFileOpenFailed = 2;
constexpr uint32_t kFileReadFailed = 3;
constexpr uint32_t kFileBadArgument = 4;
constexpr uint32_t kFileReadOnly = 5;

wchar_t* CopyWide(const wchar_t* wide) {
  if (wide == nullptr) return nullptr;
  const size_t length = std::wcslen(wide);
  auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, wide, length + 1);
  return copy;
}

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

// Reads count bytes at offset; each read names its offset, so no position is shared between
// readers of the handle. The bytes read, or -1 on an error.
int64_t ReadFully(HANDLE handle, void* dest, uint32_t count, int64_t offset) {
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

}  // namespace

struct CTavFile::State {
  ~State() { std::free(openPath); }
  wchar_t* openPath = nullptr;  // the absolute path taken at construction
  HANDLE handle = INVALID_HANDLE_VALUE;
  int64_t position = 0;  // for reads relative to the current position; moved by Seek only
  bool atEnd = false;
};

CTavFile::CTavFile(const wchar_t* path, uint32_t openFlags, const TAV_OPEN_MODE*)
    : state_(new (std::nothrow) State()),
      path_(CopyWide(path)),
      openFlags_(openFlags),
      error_(kFileOk),
      refCount_(1) {
  if (state_ == nullptr || path_ == nullptr) {
    error_ = kFileOpenFailed;
    return;
  }
  state_->openPath = AbsolutePath(path_);
  error_ = OpenFile();
}

CTavFile::~CTavFile() {
  CloseFile();
  delete state_;
  std::free(path_);
}

uint32_t CTavFile::AddRef() { return ++refCount_; }

uint32_t CTavFile::Release() {
  const uint32_t left = --refCount_;
  if (left == 0) delete this;
  return left;
}

uint32_t CTavFile::OpenFile() {
  if (state_ == nullptr || state_->openPath == nullptr) return kFileOpenFailed;
  if (state_->handle != INVALID_HANDLE_VALUE) return kFileOk;
  const HANDLE handle = OpenForPositionalReads(state_->openPath, openFlags_);
  if (handle == INVALID_HANDLE_VALUE) return kFileOpenFailed;
  state_->handle = handle;
  state_->position = 0;
  state_->atEnd = false;
  return kFileOk;
}

void CTavFile::CloseFile() {
  if (state_ != nullptr && state_->handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(state_->handle);
    state_->handle = INVALID_HANDLE_VALUE;
  }
}

bool CTavFile::IsFileOpened() {
  return state_ != nullptr && state_->handle != INVALID_HANDLE_VALUE;
}

uint32_t CTavFile::GetError() { return error_; }

const wchar_t* CTavFile::GetFileName() { return path_; }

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

CTavFile* CTavFile::OpenDuplicate(uint32_t openFlags) {
  if (!IsFileOpened()) return nullptr;
  // Made closed (no path), then given this object's name and a handle.
  auto* copy = new (std::nothrow) CTavFile(nullptr, openFlags, nullptr);
  if (copy == nullptr) return nullptr;
  copy->path_ = CopyWide(path_);
  if (copy->path_ == nullptr || copy->state_ == nullptr) {
    delete copy;
    return nullptr;
  }
  // A handle of its own on the very file this one reads, with its own access hint; else a
  // duplicate of this handle (reads name their offsets, so the two share no position).
  const DWORD hint =
      openFlags == kTavFileReadRandomAccess ? FILE_FLAG_RANDOM_ACCESS : FILE_FLAG_SEQUENTIAL_SCAN;
  // Wine reopens by name, which may reach another file after a rename: the new handle counts
  // only when it names the same file (volume and file index).
  HANDLE handle = ::ReOpenFile(state_->handle, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, hint);
  if (handle != INVALID_HANDLE_VALUE && !SameFile(handle, state_->handle)) {
    ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
  }
  if (handle == INVALID_HANDLE_VALUE &&
      !::DuplicateHandle(::GetCurrentProcess(), state_->handle, ::GetCurrentProcess(), &handle, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    delete copy;
    return nullptr;
  }
  copy->state_->handle = handle;
  copy->state_->openPath = CopyWide(state_->openPath);
  copy->error_ = kFileOk;
  return copy;
}

uint32_t CTavFile::Read(void* dest, uint32_t count, uint32_t* bytesRead, uint8_t* eofFlag,
                        uint32_t origin, int64_t position) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsFileOpened()) return kFileNotOpen;
  if (dest == nullptr && count != 0) return kFileBadArgument;
  int64_t offset = 0;
  if (origin == kTavFileOriginBegin) {
    offset = position;
  } else if (origin == kTavFileOriginCurrent) {
    offset = state_->position + position;
  } else {
    return kFileBadArgument;
  }
  if (offset < 0) return kFileBadArgument;
  const int64_t got = ReadFully(state_->handle, dest, count, offset);
  if (got < 0) return kFileReadFailed;
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(got);
  state_->atEnd = got < count;
  if (eofFlag != nullptr) *eofFlag = state_->atEnd ? 1 : 0;
  // A read at an absolute position is a frame read: anything short of all bytes is a failure,
  // so a frame at or past the end of the file never passes for a good one.
  if (origin == kTavFileOriginBegin && static_cast<uint32_t>(got) != count) {
    return kFileReadFailed;
  }
  return kFileOk;
}

uint32_t CTavFile::Write(const void*, uint32_t, uint32_t* bytesWritten) {
  if (bytesWritten != nullptr) *bytesWritten = 0;
  return kFileReadOnly;
}

uint32_t CTavFile::Seek(int64_t offset, uint32_t origin) {
  if (!IsFileOpened()) return kFileNotOpen;
  int64_t target = offset;
  if (origin == kTavFileOriginCurrent)
    target = state_->position + offset;
  else if (origin == 2)
    target = GetFileSize() + offset;
  else if (origin != kTavFileOriginBegin)
    return kFileBadArgument;
  if (target < 0) return kFileBadArgument;
  state_->position = target;
  state_->atEnd = target >= GetFileSize();
  return kFileOk;
}

uint32_t CTavFile::SeekToBegin() { return Seek(0, kTavFileOriginBegin); }

uint32_t CTavFile::SeekToEnd() { return Seek(0, 2); }

int64_t CTavFile::GetCurrentPosition() { return IsFileOpened() ? state_->position : 0; }

bool CTavFile::IsEOF() { return !IsFileOpened() || state_->atEnd; }
