// CTavFile's state over a POSIX descriptor (included by utility/tav_file_state.h).
#ifndef TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_
#define TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_

#include <cstdlib>

struct CTavFile::State : tavfile::Cursor {
  ~State() { std::free(openPath); }
  bool Opened() const { return fd >= 0; }
  // The absolute UTF-8 form of a wide (UTF-32) path, malloc'd: null for a path UTF-8 cannot
  // carry, when no memory, or when the working directory cannot be had for a relative one.
  static char* OpenPathOf(const wchar_t* path);
  // Opens openPath for reads by position with the access hint; false when it cannot.
  bool Open(uint32_t openFlags);
  // Gives copy a descriptor of its own on the very file this one reads; false when none.
  bool DuplicateInto(State* copy, uint32_t openFlags) const;
  // count bytes at offset, retrying short reads and interruptions: the bytes read, -1 on error.
  int64_t ReadAt(void* dest, uint32_t count, int64_t offset) const;

  char* openPath = nullptr;  // the absolute UTF-8 path taken at construction
  int fd = -1;
  bool blockDevice = false;  // its size is not in st_size
};

#endif  // TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_
