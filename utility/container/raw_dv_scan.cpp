// Raw DV: the first whole frame is found (a capture may begin with other bytes or part of a
// frame), then each frame's header gives the size of the next step, so a file that changes
// system is served frame by frame at each frame's own size.
#include <cstring>
#include <vector>

#include "utility/container/byte_reader.h"
#include "utility/container/dv_frame_head.h"

namespace tavcontainer {
namespace {

// How far into a file the first frame start is looked for: several frames of any size.
constexpr int64_t kSearchLimit = 4 << 20;
constexpr uint32_t kSearchChunk = 64 << 10;
constexpr uint32_t kSmallestFrame = 120000;
// The walk reads each frame's header. Where it has seen no frame start for this many frames
// in a row (a stretch of blank or unreadable tape, the holes of a sparse file), or once it has
// walked this many frames, the rest of the file is taken as frames of the size in force, as a
// raw file was always read: opening stays quick however large the file.
constexpr int64_t kBlindFrames = 1024;
constexpr int64_t kWalkedFrames = int64_t{1} << 22;

// The first position in [from, to) where a frame starts; -1 for none (or a read error).
int64_t FindFrameStart(const ByteReader& file, int64_t from, int64_t to) {
  std::vector<uint8_t> chunk(kSearchChunk + kFrameStartBytes);
  for (int64_t at = from; at < to; at += kSearchChunk) {
    const int64_t got = file.ReadSome(at, chunk.data(), static_cast<uint32_t>(chunk.size()));
    if (got < static_cast<int64_t>(kFrameStartBytes)) return -1;
    const int64_t last = got - kFrameStartBytes;
    for (int64_t i = 0; i <= last && i < kSearchChunk && at + i < to; ++i) {
      if (IsFrameStart(chunk.data() + i)) return at + i;
    }
  }
  return -1;
}

class RawScan {
 public:
  RawScan(const ByteReader& file, CTavFrameIndex* index) : file_(file), index_(index) {}

  uint32_t Run() {
    index_->container = TavContainerKind::kRawDv;
    index_->kind = TavIndexKind::kRawGrid;
    uint8_t head[kFrameHeadBytes] = {};
    const int64_t got = file_.ReadSome(0, head, sizeof head);
    if (got < 0) return kTavIndexRead;
    int64_t start = 0;
    if (got < kFrameStartBytes || !IsFrameStart(head)) {
      // A first frame whose header block is damaged is still the first frame; only bytes that
      // are no frame's start at all are skipped.
      if (got == sizeof head && HasFrameLayout(head)) return kTavIndexOk;
      const int64_t end = file_.Size() < kSearchLimit ? file_.Size() : kSearchLimit;
      start = FindFrameStart(file_, 1, end);
      if (start < 0) return kTavIndexOk;  // no header anywhere: frames of the probe's size
      if (file_.ReadSome(start, head, sizeof head) < kFrameStartBytes) return kTavIndexRead;
    }
    index_->gridStart = start;
    uint32_t size = FrameSizeOfHead(head);
    // Less than one whole frame: the probe sees what there is from the frame's start.
    if (!file_.Holds(start, size)) {
      index_->partialFrameOnly = true;
      return kTavIndexOk;
    }
    index_->kind = TavIndexKind::kRawScan;
    return Walk(start, size);
  }

 private:
  uint32_t Walk(int64_t position, uint32_t size) {
    int64_t blind = 0;
    for (;;) {
      if (!index_->Append(position, size)) return kTavIndexDamaged;
      const int64_t next = position + size;
      const int64_t left = file_.Size() - next;
      if (left < kSmallestFrame) {
        index_->trailingBytes = left;
        return kTavIndexOk;
      }
      if (blind >= kBlindFrames || index_->AppendedFrames() >= kWalkedFrames) {
        const int64_t rest = left / size;
        if (!index_->AppendRun(next, size, rest)) return kTavIndexDamaged;
        index_->trailingBytes = left - rest * size;
        return kTavIndexOk;
      }
      bool seen = false;
      const uint32_t rc = NextSize(next, &size, &seen);
      if (rc != kTavIndexOk) return rc;
      blind = seen ? 0 : blind + 1;
      if (!file_.Holds(next, size)) {
        index_->trailingBytes = left;
        return kTavIndexOk;
      }
      position = next;
    }
  }

  // The size of the frame at next, *size being the stretch's: the other system's where a
  // stretch of it starts there. *seen: a frame header stands at next.
  uint32_t NextSize(int64_t next, uint32_t* size, bool* seen) {
    uint8_t head[kFrameHeadBytes];
    if (file_.Read(next, head, sizeof head) != kTavIndexOk) return kTavIndexRead;
    *seen = IsFrameStart(head);
    if (!*seen || FrameSizeOfHead(head) == *size) return kTavIndexOk;
    const uint32_t other = FrameSizeOfHead(head);
    if (StartsStretch(next, other)) {
      *size = other;
      return kTavIndexOk;
    }
    if (index_->firstStrayHeaderFrame < 0) {
      index_->firstStrayHeaderFrame = index_->AppendedFrames();
    }
    ++index_->strayHeaderFrames;
    return kTavIndexOk;
  }

  // A header of the other system begins a stretch of it when a whole frame of that size
  // follows and ends where the file ends or the next frame starts; a stray header inside a
  // frame of the current system does neither.
  bool StartsStretch(int64_t at, uint32_t size) const {
    if (!file_.Holds(at, size)) return false;
    const int64_t after = at + size;
    if (file_.Size() - after < kSmallestFrame) return true;
    uint8_t head[kFrameStartBytes];
    return file_.Read(after, head, sizeof head) == kTavIndexOk && IsFrameStart(head);
  }

  const ByteReader& file_;
  CTavFrameIndex* index_;
};

}  // namespace

uint32_t IndexRawDv(const ByteReader& file, CTavFrameIndex* index) {
  return RawScan(file, index).Run();
}

}  // namespace tavcontainer
