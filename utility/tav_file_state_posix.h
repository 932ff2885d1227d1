// CTavFile's state over a POSIX descriptor (included by utility/tav_file_state.h).
#ifndef TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_
#define TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_

#include <cstdlib>

struct CTavFile::State : tavfile::Cursor {
  ~State() { std::free(openPath); }
  bool Opened() const { return fd >= 0; }
  // count bytes at offset, retrying short reads and interruptions: the bytes read, -1 on error.
  int64_t ReadAt(void* dest, uint32_t count, int64_t offset) const;

  char* openPath = nullptr;  // the absolute UTF-8 path taken at construction
  int fd = -1;
  bool blockDevice = false;  // its size is not in st_size
};

#endif  // TAVDV_UTILITY_TAV_FILE_STATE_POSIX_H_
