// Bounded reads for the container parsers: nothing is read outside the file, and every number
// is read from bytes that were actually there.
#ifndef TAVDV_UTILITY_CONTAINER_BYTE_READER_H_
#define TAVDV_UTILITY_CONTAINER_BYTE_READER_H_

#include <cstdint>

#include "platform/tav_file.h"
#include "platform/tav_frame_index.h"

namespace tavcontainer {

class ByteReader {
 public:
  ByteReader(ITavFile* file, int64_t size) : file_(file), size_(size) {}

  int64_t Size() const { return size_; }
  // True when [offset, offset + count) lies inside the file.
  bool Holds(int64_t offset, uint64_t count) const {
    return offset >= 0 && offset <= size_ && count <= static_cast<uint64_t>(size_ - offset);
  }
  // count bytes at offset: kTavIndexOk, kTavIndexDamaged (outside the file) or kTavIndexRead.
  uint32_t Read(int64_t offset, void* dest, uint32_t count) const {
    if (!Holds(offset, count)) return kTavIndexDamaged;
    uint32_t got = 0;
    if (file_->Read(dest, count, &got, nullptr, kTavFileOriginBegin, offset) != 0) {
      return kTavIndexRead;
    }
    return kTavIndexOk;
  }
  // As many bytes as there are, up to count, at offset (0 past the end); -1 on a read error.
  int64_t ReadSome(int64_t offset, void* dest, uint32_t count) const {
    if (offset < 0 || offset >= size_) return 0;
    const int64_t left = size_ - offset;
    const uint32_t want = left < count ? static_cast<uint32_t>(left) : count;
    return Read(offset, dest, want) == kTavIndexOk ? want : -1;
  }

 private:
  ITavFile* file_;
  int64_t size_;
};

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Le64(const uint8_t* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t Be64(const uint8_t* p) {
  return (static_cast<uint64_t>(Be32(p)) << 32) | Be32(p + 4);
}
inline constexpr uint32_t FourCc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}
// The same four characters, case folded to lower.
inline uint32_t LowerFourCc(uint32_t code) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t c = (code >> (8 * i)) & 0xFF;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out |= c << (8 * i);
  }
  return out;
}

// The parsers, one per container (each returns a builder code and fills index).
uint32_t IndexRawDv(const ByteReader& file, CTavFrameIndex* index);
uint32_t IndexAvi(const ByteReader& file, CTavFrameIndex* index);
uint32_t IndexQuickTime(const ByteReader& file, CTavFrameIndex* index);
uint32_t IndexMatroska(const ByteReader& file, CTavFrameIndex* index);

}  // namespace tavcontainer

#endif  // TAVDV_UTILITY_CONTAINER_BYTE_READER_H_
