// CTavFile over POSIX descriptors, the system's own half: the path as UTF-8, opening and
// duplicating descriptors, sizes and stamps, pread at absolute positions (the rest is
// utility/tav_file_common.cpp).
#include "platform/tav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "utility/tav_file_state.h"

// Frame offsets pass 2 GiB in any file of more than 17896 NTSC frames: a 32-bit off_t would cut
// them to the offset of some other frame.
static_assert(sizeof(off_t) == 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

// A wide character as an unsigned value: a negative wchar_t lands above U+10FFFF and is
// refused with the other values UTF-8 cannot carry.
uint32_t CodePointOf(wchar_t c) {
  return static_cast<uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
}

// Encodes a wide (UTF-32) path as UTF-8. A code point that UTF-8 cannot carry (surrogates,
// values above U+10FFFF) or an embedded NUL makes the path unusable: null.
char* WideToUtf8(const wchar_t* wide) {
  if (wide == nullptr) return nullptr;
  size_t length = 0;
  for (const wchar_t* p = wide; *p != 0; ++p) {
    const uint32_t c = CodePointOf(*p);
    if (c >= 0xD800 && c <= 0xDFFF) return nullptr;
    if (c > 0x10FFFF) return nullptr;
    length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  auto* out = static_cast<char*>(std::malloc(length + 1));
  if (out == nullptr) return nullptr;
  char* o = out;
  for (const wchar_t* p = wide; *p != 0; ++p) {
    const uint32_t c = CodePointOf(*p);
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *o = 0;
  return out;
}

// The absolute form of a UTF-8 path: a relative one is joined to the working directory of
// the moment, so that a later change of directory cannot make it name another file. Null
// when no memory, or when the working directory cannot be had for a relative path.
char* AbsolutePath(char* utf8) {
  if (utf8 == nullptr || utf8[0] == '/') return utf8;
  char* directory = ::getcwd(nullptr, 0);  // malloc'd, of the length it needs
  char* joined = nullptr;
  if (directory != nullptr) {
    const size_t head = std::strlen(directory);
    const size_t tail = std::strlen(utf8);
    joined = static_cast<char*>(std::malloc(head + 1 + tail + 1));
    if (joined != nullptr) {
      std::memcpy(joined, directory, head);
      joined[head] = '/';
      std::memcpy(joined + head + 1, utf8, tail + 1);
    }
  }
  std::free(directory);
  std::free(utf8);
  return joined;
}

// Opens path for reading by position without ever blocking: a FIFO would wait for a writer,
// and a device may wait for a carrier. Only regular files and block devices can be read by
// position; anything else is refused. -1 on failure.
int OpenForPositionalReads(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ApplyReadHint(int fd, uint32_t openFlags) {
  ::posix_fadvise(
      fd, 0, 0, openFlags == kTavFileReadRandomAccess ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL);
}

}  // namespace

using namespace tavfile;

int64_t CTavFile::State::ReadAt(void* dest, uint32_t count, int64_t offset) const {
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

char* CTavFile::State::OpenPathOf(const wchar_t* path) { return AbsolutePath(WideToUtf8(path)); }

bool CTavFile::State::Open(uint32_t openFlags) {
  const int opened = OpenForPositionalReads(openPath);
  if (opened < 0) return false;
  struct stat info;
  blockDevice = ::fstat(opened, &info) == 0 && S_ISBLK(info.st_mode);
  ApplyReadHint(opened, openFlags);
  fd = opened;
  return true;
}

bool CTavFile::State::DuplicateInto(State* copy, uint32_t openFlags) const {
  // A description of its own on the very file this one reads (so that its read hint is its
  // own), through the process's link to the descriptor; else a duplicate of the descriptor.
  struct stat mine;
  struct stat theirs;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int duplicate = OpenForPositionalReads(link);
  if (duplicate >= 0 && (::fstat(duplicate, &theirs) != 0 || ::fstat(fd, &mine) != 0 ||
                         theirs.st_dev != mine.st_dev || theirs.st_ino != mine.st_ino)) {
    ::close(duplicate);
    duplicate = -1;
  }
  const bool ownDescription = duplicate >= 0;
  if (!ownDescription) duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return false;
  if (ownDescription) ApplyReadHint(duplicate, openFlags);
  copy->fd = duplicate;
  copy->blockDevice = blockDevice;
  copy->openPath = openPath != nullptr ? strdup(openPath) : nullptr;
  return true;
}

void CTavFile::CloseFile() {
  if (state_ != nullptr && state_->fd >= 0) {
    ::close(state_->fd);
    state_->fd = -1;
  }
}

int64_t CTavFile::GetFileSize() {
  if (!IsFileOpened()) return 0;
  if (state_->blockDevice) {
    // Reads are by position (pread), so the descriptor's own offset is free to move.
    const off_t end = ::lseek(state_->fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<int64_t>(end);
  }
  struct stat info;
  if (::fstat(state_->fd, &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);
}

bool CTavFile::GetFileStamp(TavFileStamp* stamp) {
  if (!IsFileOpened()) return false;
  struct stat info;
  if (::fstat(state_->fd, &info) != 0) return false;
  stamp->size = state_->blockDevice ? GetFileSize() : static_cast<int64_t>(info.st_size);
  stamp->modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp->changed = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}
