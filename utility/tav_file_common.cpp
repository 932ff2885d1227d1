// The half of CTavFile that is the same on every system: construction, opening and duplicating
// around the system's own steps, references, the cursor, reads by origin and what a short read
// means.
#include <cstdlib>
#include <cwchar>
#include <new>

#include "platform/tav_file.h"
#include "utility/tav_file_state.h"

using namespace tavfile;

wchar_t* tavfile::CopyWide(const wchar_t* wide) {
  if (wide == nullptr) return nullptr;
  const size_t length = std::wcslen(wide);
  auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::wmemcpy(copy, wide, length + 1);
  return copy;
}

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
  state_->openPath = State::OpenPathOf(path_);
  error_ = OpenFile();
}

uint32_t CTavFile::OpenFile() {
  if (state_ == nullptr || state_->openPath == nullptr) return kFileOpenFailed;
  if (state_->Opened()) return kFileOk;
  // A reopen after CloseFile names the file by the path taken at construction: whatever file
  // has that name now.
  if (!state_->Open(openFlags_)) return kFileOpenFailed;
  state_->position = 0;
  state_->atEnd = false;
  return kFileOk;
}

CTavFile* CTavFile::OpenDuplicate(uint32_t openFlags) {
  if (!IsFileOpened()) return nullptr;
  // Made closed (no path), then given this object's name and a handle of its own.
  auto* copy = new (std::nothrow) CTavFile(nullptr, openFlags, nullptr);
  if (copy == nullptr) return nullptr;
  copy->path_ = CopyWide(path_);
  if (copy->path_ == nullptr || copy->state_ == nullptr ||
      !state_->DuplicateInto(copy->state_, openFlags)) {
    delete copy;
    return nullptr;
  }
  copy->error_ = kFileOk;
  return copy;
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

bool CTavFile::IsFileOpened() { return state_ != nullptr && state_->Opened(); }

uint32_t CTavFile::GetError() { return error_; }

const wchar_t* CTavFile::GetFileName() { return path_; }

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
  const int64_t got = state_->ReadAt(dest, count, offset);
  if (got < 0) return kFileReadFailed;
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(got);
  const bool atEnd = got < count;
  state_->atEnd = atEnd;
  if (eofFlag != nullptr) *eofFlag = atEnd ? 1 : 0;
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
