// What CTavFile keeps of an open file. The systems' twins share the reads' cursor and the
// logic over it (utility/tav_file_common.cpp); each system's own half (utility/tav_file.cpp,
// utility/win32/tav_file_win32.cpp) adds its handle and its reads by position.
#ifndef TAVDV_UTILITY_TAV_FILE_STATE_H_
#define TAVDV_UTILITY_TAV_FILE_STATE_H_

#include <atomic>
#include <cstdint>

#include "platform/tav_file.h"

namespace tavfile {

constexpr uint32_t kFileOk = 0;
constexpr uint32_t kFileNotOpen = 1;
constexpr uint32_t kFileOpenFailed = 2;
constexpr uint32_t kFileReadFailed = 3;
constexpr uint32_t kFileBadArgument = 4;
constexpr uint32_t kFileReadOnly = 5;

// A malloc'd copy; null for null or when no memory.
wchar_t* CopyWide(const wchar_t* wide);

struct Cursor {
  int64_t position = 0;  // for reads relative to the current position; moved by Seek only
  // Reads at absolute positions come from several threads at once (the decoder's read-ahead
  // workers beside the host): the one thing they all write is this flag, and each read
  // reports its own result, never the flag read back after another thread's read.
  std::atomic<bool> atEnd{false};
};

}  // namespace tavfile

#if defined(_WIN32)
#include "utility/win32/tav_file_state_win32.h"
#else
#include "utility/tav_file_state_posix.h"
#endif

#endif  // TAVDV_UTILITY_TAV_FILE_STATE_H_
