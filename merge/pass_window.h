// One capture of a tape as the merge reads it: frames in order, each read once, analysed once
// (block states, metadata, identity) and kept while the merge may still look back at it or
// ahead to it. A thread of its own may read ahead (LoadAhead); the merge's thread then only
// waits for what it has not read yet.
#ifndef TAVDV_MERGE_PASS_WINDOW_H_
#define TAVDV_MERGE_PASS_WINDOW_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv_metadata.h"
#include "platform/tav_dv_blocks.h"

namespace tavmerge {

constexpr uint32_t kNoMemory = 0x10001;  // the library's memory code

// What tells one frame of the tape from another without its pictures: the recorded timecode
// and recording date and time, where the packs give plausible values.
struct FrameKey {
  bool hasTimecode = false;
  bool hasDate = false;
  bool hasTime = false;
  uint32_t timecode = 0;  // hours, minutes, seconds, frames, a byte each
  uint32_t date = 0;      // year x 10000 + month x 100 + day
  uint32_t time = 0;      // hours, minutes, seconds, frames (0xFF when absent), a byte each
};

struct PassFrame {
  int64_t index = -1;  // in its pass
  uint8_t* bytes = nullptr;
  TavDvBlockState states[kTavDvMaxBlocks];
  uint32_t blocks = 0;    // blocks of the frame (1500 or 1800 a DIF channel)
  uint32_t intact = 0;    // blocks read intact
  uint32_t evidence = 0;  // intact subcode, audio and video blocks: what content can match
  uint64_t sequenceHash[kTavDvMaxSequences] = {};  // of each DIF sequence: equal ones found fast
  FrameKey key;
  tavdv_frame_metadata meta = {};
  bool damaged = false;  // as `check` counts a damaged frame
};

class PassWindow {
 public:
  // frames: whole frames of the pass; span: how many frames from the head on may be looked at.
  // frameBytes: the pass's frame size (one, two or four DIF channels of the system).
  PassWindow(CTavRawDvDecode* decoder, int64_t frames, bool is625, uint32_t frameBytes,
             uint32_t span);
  PassWindow(const PassWindow&) = delete;
  PassWindow& operator=(const PassWindow&) = delete;

  // False when the buffers could not be had.
  bool Ready() const { return !ring_.empty(); }
  int64_t Frames() const { return frames_; }
  int64_t Head() const { return head_.load(std::memory_order_relaxed); }
  uint32_t Span() const { return span_; }
  // The frame `ahead` places after the head (ahead below Span()), read on first use; null past
  // the end of the pass or when the read failed (Error() says which).
  const PassFrame* At(uint32_t ahead);
  // The frame just before the head, or null at the start.
  const PassFrame* Previous() const;
  void Advance();
  uint32_t Error() const { return error_.load(); }

  // The body of a thread that reads the frames ahead of the head, as far as the span allows,
  // until every frame is read, a read fails or Stop is called. Once it runs (Threaded), At
  // only waits for it.
  void LoadAhead();
  void MarkThreaded() { threaded_ = true; }
  void Stop();

  // Damage over every frame read; read after the reading thread has ended.
  int64_t FramesRead() const { return loaded_.load(); }
  int64_t DamagedFrames() const { return damagedFrames_; }
  int64_t ErrorVideoBlocks() const { return errorVideoBlocks_; }
  int64_t ConcealedVideoBlocks() const { return concealedVideoBlocks_; }
  int64_t AudioErrorSamples() const { return audioErrorSamples_; }

 private:
  // A frame and its bytes; made when first needed, reused once the merge is past its frame.
  struct Slot {
    PassFrame frame;
    std::vector<uint8_t> bytes;
  };
  const PassFrame* FrameAt(int64_t n) const {
    return &slots_[ring_[static_cast<size_t>(n % (span_ + 1))]]->frame;
  }
  // How far ahead of the head the reading thread reads unasked.
  static constexpr int64_t kReadAhead = 16;
  // True while frame loaded_ may be read: within the span, and within kReadAhead of the head or
  // of the furthest frame the merge has asked for. Under mutex_.
  bool MayReadNext() const;
  // Reads and analyses frame n into a slot; false (Error() set) when the read fails or no
  // slot can be had.
  bool Load(int64_t n);

  CTavRawDvDecode* decoder_;
  int64_t frames_;
  bool is625_;
  uint32_t frameBytes_;
  uint32_t span_;
  std::vector<std::unique_ptr<Slot>> slots_;  // span + 1 places, filled as needed
  std::vector<uint32_t> ring_;  // the slot of frame n at n % (span + 1), for head - 1 .. loaded - 1
  bool threaded_ = false;
  std::atomic<int64_t> head_{0};
  std::atomic<int64_t> loaded_{0};  // frames below it are read, in their slots
  std::atomic<uint32_t> error_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_:
  std::vector<uint32_t> free_;  // slots no frame holds
  uint32_t made_ = 0;           // slots given out so far
  int64_t wanted_ = 0;          // the furthest frame the merge has asked for
  bool stop_ = false;
  bool readerWaits_ = false;  // the reading thread waits for the head to move on
  bool mergeWaits_ = false;   // the merge waits for a frame to be read
  int64_t damagedFrames_ = 0;
  int64_t errorVideoBlocks_ = 0;
  int64_t concealedVideoBlocks_ = 0;
  int64_t audioErrorSamples_ = 0;
};

// A 64-bit hash of n bytes (n a multiple of 8).
uint64_t HashBytes(const uint8_t* bytes, uint32_t n);
// Reads metadata, identity, block states and sequence hashes of the frame at pf->bytes.
void AnalyseFrame(bool is625, uint32_t frameBytes, PassFrame* pf);
// As `check` counts a frame damaged.
bool FrameDamaged(uint32_t metaCode, const tavdv_frame_metadata& meta);

}  // namespace tavmerge

#endif  // TAVDV_MERGE_PASS_WINDOW_H_
