// Frame difference from the DC coefficients of the DCT blocks.
#include "engine/dv_compare.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dv_dif.h"

namespace dvcompare {
namespace {

// Byte offsets of the six DCT blocks inside a video DIF block: four luma blocks of 14 bytes
// after the ID and the STA/QNO byte, then two chroma blocks of 10 bytes.
constexpr uint32_t kBlockOffsets[6] = {4, 18, 32, 46, 60, 70};

// The first two bytes of a DCT block as a big-endian 16-bit word: its top 9 bits are the
// two's-complement DC coefficient, so an arithmetic shift by 7 yields it.
inline int16_t DcWord(const uint8_t* block) {
  return static_cast<int16_t>(static_cast<uint16_t>((block[0] << 8) | block[1]));
}

// Per-block change of the DC coefficient as it enters the sum: steps below kNoiseStep (less
// than two levels of the block's mean: quantisation and sensor noise) count as none, steps
// above kLargestStep (32 levels) as kLargestStep, so that a few blocks of strong local motion
// weigh less than a change of the whole picture.
constexpr int kNoiseStep = 4;
constexpr int kLargestStep = 64;

constexpr uint32_t kGroupBlocks = 15;  // video blocks after one audio block
constexpr uint32_t kGroupValues = kGroupBlocks * 6;

// Scalar form of one group of fifteen macroblocks (the reference for the vector form).
inline uint32_t GroupSumScalar(const uint8_t* a, const uint8_t* b) {
  uint32_t sum = 0;
  for (uint32_t n = 0; n < kGroupBlocks; ++n, a += dvdif::kBlockSize, b += dvdif::kBlockSize) {
    for (uint32_t k = 0; k < 6; ++k) {
      int d = (DcWord(a + kBlockOffsets[k]) >> 7) - (DcWord(b + kBlockOffsets[k]) >> 7);
      d = d < 0 ? -d : d;
      d = d > kLargestStep ? kLargestStep : d;
      sum += static_cast<uint32_t>(d >= kNoiseStep ? d : 0);
    }
  }
  return sum;
}

#if defined(__SSE2__)
// Byte offsets, from the group's first block, of its 90 DC words, padded to 96 with the
// first one; the padding lanes are masked off.
struct GroupOffsets {
  uint32_t at[96];
  constexpr GroupOffsets() : at() {
    for (uint32_t i = 0; i < 96; ++i) {
      const uint32_t v = i < kGroupValues ? i : 0;
      at[i] = (v / 6) * dvdif::kBlockSize + kBlockOffsets[v % 6];
    }
  }
};
constexpr GroupOffsets kOffsets;

inline uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return w;
}

// Eight DC coefficients (as 16-bit lanes) at offsets at[0..7] from p.
inline __m128i Eight(const uint8_t* p, const uint32_t* at) {
  const __m128i w = _mm_setr_epi16(
      static_cast<short>(Word(p + at[0])), static_cast<short>(Word(p + at[1])),
      static_cast<short>(Word(p + at[2])), static_cast<short>(Word(p + at[3])),
      static_cast<short>(Word(p + at[4])), static_cast<short>(Word(p + at[5])),
      static_cast<short>(Word(p + at[6])), static_cast<short>(Word(p + at[7])));
  // The words were read little-endian: swap their bytes, then keep the top 9 bits, signed.
  const __m128i swapped = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
  return _mm_srai_epi16(swapped, 7);
}

inline uint32_t GroupSum(const uint8_t* a, const uint8_t* b) {
  const __m128i largest = _mm_set1_epi16(kLargestStep);
  const __m128i belowNoise = _mm_set1_epi16(kNoiseStep - 1);
  const __m128i all = _mm_set1_epi16(-1);
  const __m128i lastTwo = _mm_setr_epi16(-1, -1, 0, 0, 0, 0, 0, 0);  // words 88 and 89
  __m128i acc = _mm_setzero_si128();  // at most 12 x 64 per lane
  for (uint32_t j = 0; j < 96; j += 8) {
    const __m128i d = _mm_sub_epi16(Eight(a, kOffsets.at + j), Eight(b, kOffsets.at + j));
    __m128i m = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    m = _mm_min_epi16(m, largest);
    m = _mm_and_si128(m, _mm_cmpgt_epi16(m, belowNoise));
    acc = _mm_add_epi16(acc, _mm_and_si128(m, j + 8 <= kGroupValues ? all : lastTwo));
  }
  const __m128i pairs = _mm_madd_epi16(acc, _mm_set1_epi16(1));
  const __m128i quads = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, 0x4E));
  const __m128i total = _mm_add_epi32(quads, _mm_shuffle_epi32(quads, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(total));
}
#else
inline uint32_t GroupSum(const uint8_t* a, const uint8_t* b) { return GroupSumScalar(a, b); }
#endif

}  // namespace

uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later) {
  const uint32_t sequences = dvdif::Sequences(is625);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < sequences; ++s) {
    // Nine groups of fifteen video blocks, each group after its audio block.
    for (uint32_t group = 0; group < dvdif::kAudioBlocksPerSequence; ++group) {
      const uint32_t first = dvdif::VideoBlockIndex(group * kGroupBlocks);
      sum += GroupSum(dvdif::Block(earlier, s, first), dvdif::Block(later, s, first));
    }
  }
  const uint64_t macroblocks = static_cast<uint64_t>(sequences) * dvdif::kVideoBlocksPerSequence;
  // At most 9720 x 64: no overflow, and the scaled sum fits 32 bits.
  return static_cast<uint32_t>(sum * 1350u / macroblocks);
}

uint32_t FrameDifferenceScalar(bool is625, const uint8_t* earlier, const uint8_t* later) {
  const uint32_t sequences = dvdif::Sequences(is625);
  uint64_t sum = 0;
  for (uint32_t s = 0; s < sequences; ++s) {
    for (uint32_t group = 0; group < dvdif::kAudioBlocksPerSequence; ++group) {
      const uint32_t first = dvdif::VideoBlockIndex(group * kGroupBlocks);
      sum += GroupSumScalar(dvdif::Block(earlier, s, first), dvdif::Block(later, s, first));
    }
  }
  const uint64_t macroblocks = static_cast<uint64_t>(sequences) * dvdif::kVideoBlocksPerSequence;
  return static_cast<uint32_t>(sum * 1350u / macroblocks);
}

}  // namespace dvcompare
