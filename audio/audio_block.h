// Shared rules of the audio block timing: where a block begins, what it holds in total, and
// the most samples a frame may be credited.
#ifndef TAVDV_AUDIO_AUDIO_BLOCK_H_
#define TAVDV_AUDIO_AUDIO_BLOCK_H_

#include <cstdint>

#include "platform/tav_dv_engine.h"

namespace tavrawdv {

// Samples a block holds when frame f (its last) closes it: the block's nominal total, plus the
// extra sample of every tenth block.
inline int64_t BlockTotal(int64_t lastFrame, uint32_t framesPerBlock, uint32_t samplesPerBlock,
                          int16_t tenthBlockExtra) {
  int64_t total = samplesPerBlock;
  if ((lastFrame + 1) % (10 * static_cast<int64_t>(framesPerBlock)) == 0) total += tenthBlockExtra;
  return total;
}

inline bool ClosesBlock(int64_t frame, uint32_t framesPerBlock) {
  return (frame + 1) % static_cast<int64_t>(framesPerBlock) == 0;
}

// A frame is never credited more samples than its sample buffer holds, nor fewer than none.
inline uint32_t ClampCredit(int64_t count) {
  if (count < 0) return 0;
  if (count > kDvMaxSamplesPerFrame) return kDvMaxSamplesPerFrame;
  return static_cast<uint32_t>(count);
}

// The sampling rate a frame's own sample count belongs to. The counts a frame may carry at 48,
// 44.1 and 32 kHz lie in ranges that do not overlap (IEC 61834-4: 1580-1620, 1452-1489 and
// 1053-1080 at 525/60, 1896-1944, 1742-1786 and 1264-1296 at 625/50), so the count tells the
// rate; 0 for a count below them all.
inline uint32_t RateOfFrameCount(int64_t count, bool is625) {
  if (count >= (is625 ? 1896 : 1580)) return 48000;
  if (count >= (is625 ? 1742 : 1452)) return 44100;
  if (count >= (is625 ? 1264 : 1053)) return 32000;
  return 0;
}

// The rate a block timing counts: its block total is one second (625/50) or 1.001 s of it.
inline uint32_t RateOfBlock(uint32_t samplesPerBlock, bool is625) {
  return is625 ? samplesPerBlock
               : static_cast<uint32_t>((samplesPerBlock * int64_t{1000} + 500) / 1001);
}

// The frame clock's own share of a block for frame f: the block total spread evenly over its
// frames.
inline int64_t EvenFrameCount(int64_t frame, uint32_t framesPerBlock, uint32_t samplesPerBlock) {
  const int64_t k = frame % framesPerBlock;
  return ((k + 1) * samplesPerBlock) / framesPerBlock - (k * samplesPerBlock) / framesPerBlock;
}

}  // namespace tavrawdv

#endif  // TAVDV_AUDIO_AUDIO_BLOCK_H_
