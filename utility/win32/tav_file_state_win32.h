// CTavFile's state over a Win32 file handle (included by utility/tav_file_state.h).
#ifndef TAVDV_UTILITY_WIN32_TAV_FILE_STATE_WIN32_H_
#define TAVDV_UTILITY_WIN32_TAV_FILE_STATE_WIN32_H_

#include <windows.h>

#include <cstdlib>

struct CTavFile::State : tavfile::Cursor {
  ~State() { std::free(openPath); }
  bool Opened() const { return handle != INVALID_HANDLE_VALUE; }
  // The absolute form of a path, malloc'd; null when it cannot be had.
  static wchar_t* OpenPathOf(const wchar_t* path);
  // Opens openPath for shared reads by position with the access hint; false when it cannot.
  bool Open(uint32_t openFlags);
  // Gives copy a handle of its own on the very file this one reads; false when none.
  bool DuplicateInto(State* copy, uint32_t openFlags) const;
  // count bytes at offset (OVERLAPPED, so readers of the handle share no position): the bytes
  // read, -1 on error.
  int64_t ReadAt(void* dest, uint32_t count, int64_t offset) const;

  wchar_t* openPath = nullptr;  // the absolute path taken at construction
  HANDLE handle = INVALID_HANDLE_VALUE;
};

#endif  // TAVDV_UTILITY_WIN32_TAV_FILE_STATE_WIN32_H_
