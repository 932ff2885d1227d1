// Read-only file access by absolute position, as the decoder and the scene scan use it.
#ifndef TAVDV_PLATFORM_TAV_FILE_H_
#define TAVDV_PLATFORM_TAV_FILE_H_

#include <cstdint>

struct TAV_OPEN_MODE;

// Open flags of CTavFile.
constexpr uint32_t kTavFileRead = 1;              // plain reads
constexpr uint32_t kTavFileReadRandomAccess = 3;  // reads with a random-access hint

// Read origins.
constexpr uint32_t kTavFileOriginBegin = 0;    // position is absolute; all bytes or failure
constexpr uint32_t kTavFileOriginCurrent = 1;  // position is relative to the current one (set
                                               // by Seek; 0 after opening); a short read
                                               // succeeds with *bytesRead telling
// Reads never move the current position: every probe of a file sees its first bytes however
// many frames were read before, and reads at absolute positions share no state.
// Several threads may read at absolute positions through one object at the same time, so
// long as none of them opens or closes it meanwhile.

// What changes when a file is written: its size, and its modification and status-change
// times in the system's own units (0 where the system keeps no such time). Two equal stamps of
// one file mean that no write happened in between that changed its size or that the file
// system's clock could tell apart: a write of the same size within the clock's resolution of
// the previous change (a few milliseconds on some systems) keeps the stamp.
struct TavFileStamp {
  int64_t size = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const TavFileStamp& other) const {
    return size == other.size && modified == other.modified && changed == other.changed;
  }
  bool operator!=(const TavFileStamp& other) const { return !(*this == other); }
};

// Every code is 0 on success, nonzero on failure.
class ITavFile {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;  // drops a reference; the last one destroys the object
  virtual int64_t GetFileSize() = 0;
  [[nodiscard]] virtual uint32_t Read(void* dest, uint32_t count, uint32_t* bytesRead,
                                      uint8_t* eofFlag, uint32_t origin, int64_t position) = 0;
  [[nodiscard]] virtual uint32_t Write(const void* src, uint32_t count, uint32_t* bytesWritten) = 0;
  [[nodiscard]] virtual uint32_t Seek(int64_t offset, uint32_t origin) = 0;
  [[nodiscard]] virtual uint32_t SeekToBegin() = 0;
  [[nodiscard]] virtual uint32_t SeekToEnd() = 0;
  virtual int64_t GetCurrentPosition() = 0;
  virtual bool IsEOF() = 0;
  virtual const wchar_t* GetFileName() = 0;
  [[nodiscard]] virtual uint32_t GetError() = 0;
  [[nodiscard]] virtual uint32_t OpenFile() = 0;
  virtual void CloseFile() = 0;
  virtual bool IsFileOpened() = 0;
  virtual ~ITavFile() = default;
};

// A file opened at construction; GetError tells whether that worked. Never writes. Only what
// can be read by position is opened (a regular file or a block device; never a FIFO, socket,
// directory or character device), and opening never blocks. The path is taken in its
// absolute form at construction: OpenFile after CloseFile opens the file that has that name
// then, whatever the working directory has become.
class CTavFile : public ITavFile {
 public:
  CTavFile(const wchar_t* path, uint32_t openFlags, const TAV_OPEN_MODE* openMode);
  // A new object (reference count 1) reading the very file this one has open, with reads of
  // its own under openFlags' hint, however the file's name has changed since it was opened.
  // Null when this object is closed or the new one cannot be made.
  [[nodiscard]] CTavFile* OpenDuplicate(uint32_t openFlags);
  // The open file's stamp, asked of the open file itself (one system call, no read): cheap
  // enough for every request. False when the object is closed or the system cannot tell.
  [[nodiscard]] bool GetFileStamp(TavFileStamp* stamp);
  ~CTavFile() override;
  CTavFile(const CTavFile&) = delete;
  CTavFile& operator=(const CTavFile&) = delete;

  uint32_t AddRef() override;
  uint32_t Release() override;
  int64_t GetFileSize() override;
  [[nodiscard]] uint32_t Read(void* dest, uint32_t count, uint32_t* bytesRead, uint8_t* eofFlag,
                              uint32_t origin, int64_t position) override;
  [[nodiscard]] uint32_t Write(const void* src, uint32_t count, uint32_t* bytesWritten) override;
  [[nodiscard]] uint32_t Seek(int64_t offset, uint32_t origin) override;
  [[nodiscard]] uint32_t SeekToBegin() override;
  [[nodiscard]] uint32_t SeekToEnd() override;
  int64_t GetCurrentPosition() override;
  bool IsEOF() override;
  const wchar_t* GetFileName() override;
  [[nodiscard]] uint32_t GetError() override;
  [[nodiscard]] uint32_t OpenFile() override;
  void CloseFile() override;
  bool IsFileOpened() override;

 private:
  // Opaque to the callers; the implementation (a descriptor, or a test image) lives behind it.
  struct State;
  State* state_;
  wchar_t* path_;  // a copy of the constructor's path (malloc'd), or null
  uint32_t openFlags_;
  uint32_t error_;
  uint32_t refCount_;
};

#endif  // TAVDV_PLATFORM_TAV_FILE_H_
