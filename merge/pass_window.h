// One capture of a tape as the merge reads it: frames in order, each read once, analysed once
// (block states, metadata, identity) and kept while the merge may still look back at it or
// ahead to it.
#ifndef TAVDV_MERGE_PASS_WINDOW_H_
#define TAVDV_MERGE_PASS_WINDOW_H_

#include <cstdint>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tavdv_metadata.h"
#include "platform/tav_dv_blocks.h"

namespace tavmerge {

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
  uint32_t blocks = 0;    // blocks of the frame (1500 or 1800)
  uint32_t intact = 0;    // blocks read intact
  uint32_t evidence = 0;  // intact subcode, audio and video blocks: what content can match
  FrameKey key;
  tavdv_frame_metadata meta = {};
  bool damaged = false;  // as `check` counts a damaged frame
};

class PassWindow {
 public:
  // frames: whole frames of the pass; span: how many frames from the head on may be looked at.
  PassWindow(CTavRawDvDecode* decoder, int64_t frames, bool is625, uint32_t span);
  PassWindow(const PassWindow&) = delete;
  PassWindow& operator=(const PassWindow&) = delete;

  // False when the buffers could not be had.
  bool Ready() const { return !slots_.empty(); }
  int64_t Frames() const { return frames_; }
  int64_t Head() const { return head_; }
  uint32_t Span() const { return span_; }
  bool Ended() const { return head_ >= frames_; }
  // The frame `ahead` places after the head (ahead below Span()), read on first use; null past
  // the end of the pass or when the read failed (Error() says which).
  const PassFrame* At(uint32_t ahead);
  // The frame just before the head, or null at the start.
  const PassFrame* Previous() const;
  void Advance();
  uint32_t Error() const { return error_; }
  // Damage over every frame read so far.
  int64_t FramesRead() const { return loaded_; }
  int64_t DamagedFrames() const { return damagedFrames_; }
  int64_t ErrorVideoBlocks() const { return errorVideoBlocks_; }
  int64_t ConcealedVideoBlocks() const { return concealedVideoBlocks_; }
  int64_t AudioErrorSamples() const { return audioErrorSamples_; }

 private:
  bool Load();

  CTavRawDvDecode* decoder_;
  int64_t frames_;
  bool is625_;
  uint32_t frameBytes_;
  uint32_t span_;
  std::vector<PassFrame> slots_;  // span + 1: the frame before the head stays
  std::vector<uint8_t> bytes_;
  int64_t head_ = 0;
  int64_t loaded_ = 0;
  uint32_t error_ = 0;
  int64_t damagedFrames_ = 0;
  int64_t errorVideoBlocks_ = 0;
  int64_t concealedVideoBlocks_ = 0;
  int64_t audioErrorSamples_ = 0;
};

// Reads metadata, identity and block states of the frame at pf->bytes.
void AnalyseFrame(bool is625, uint32_t frameBytes, PassFrame* pf);
// As `check` counts a frame damaged.
bool FrameDamaged(uint32_t metaCode, const tavdv_frame_metadata& meta);

}  // namespace tavmerge

#endif  // TAVDV_MERGE_PASS_WINDOW_H_
