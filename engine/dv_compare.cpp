// Frame difference from the DC coefficients of the DCT blocks.
#include "engine/dv_compare.h"

#include "engine/dv_dif.h"

namespace dvcompare {
namespace {

// Byte offsets of the six DCT blocks inside a video DIF block: four luma blocks of 14 bytes
// after the ID and the STA/QNO byte, then two chroma blocks of 10 bytes.
constexpr uint32_t kBlockOffsets[6] = {4, 18, 32, 46, 60, 70};

// The 9-bit two's-complement DC coefficient at the start of a DCT block.
inline int Dc(const uint8_t* block) {
  const int raw = (block[0] << 1) | (block[1] >> 7);
  return raw >= 256 ? raw - 512 : raw;
}

// Per-block change of the DC coefficient as it enters the sum: steps below kNoiseStep (less
// than two levels of the block's mean: quantisation and sensor noise) count as none, steps
// above kLargestStep (32 levels) as kLargestStep, so that a few blocks of strong local motion
// weigh less than a change of the whole picture.
constexpr int kNoiseStep = 4;
constexpr int kLargestStep = 64;

inline uint32_t Step(int a, int b) {
  int d = a - b;
  if (d < 0) d = -d;
  if (d < kNoiseStep) return 0;
  return static_cast<uint32_t>(d > kLargestStep ? kLargestStep : d);
}

}  // namespace

uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later) {
  const uint32_t sequences = dvdif::Sequences(is625);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < sequences; ++s) {
    for (uint32_t n = 0; n < dvdif::kVideoBlocksPerSequence; ++n) {
      const uint8_t* a = dvdif::Block(earlier, s, dvdif::VideoBlockIndex(n));
      const uint8_t* b = dvdif::Block(later, s, dvdif::VideoBlockIndex(n));
      for (uint32_t k = 0; k < 6; ++k) {
        sum += Step(Dc(a + kBlockOffsets[k]), Dc(b + kBlockOffsets[k]));
      }
    }
  }
  const uint64_t macroblocks = static_cast<uint64_t>(sequences) * dvdif::kVideoBlocksPerSequence;
  // At most 9720 x 64: no overflow, and the scaled sum fits 32 bits.
  return static_cast<uint32_t>(sum * 1350u / macroblocks);
}

}  // namespace dvcompare
