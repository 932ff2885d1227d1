// A broken code in the free space of a video segment, on a segment written code by code: the
// block that overflowed into that space keeps exactly what its own area held (as when the
// break lies in a block's own area), and is marked damaged; read cleanly, the same space
// gives the block its further coefficients. And the code reader, which reads a macroblock's
// blocks two or three at a time, reads each whole whichever of them ends first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/dv_segment_decoder.h"
#include "engine/dv_video_tables.h"

namespace {

using dvvideo::DecodedMacroblock;
using dvvideo::kMacroblocksPerSegment;

// The areas of a compressed macroblock's blocks, in bytes from the DIF block's start.
constexpr uint32_t kAreaStart[6] = {4, 18, 32, 46, 60, 70};
constexpr uint32_t kAreaBytes[6] = {14, 14, 14, 14, 10, 10};
constexpr uint32_t kHeaderBits = 12;  // DC 0, 8-8 DCT, class 0

struct Code {
  uint32_t bits;
  uint32_t length;
};

// The code of (skip, amplitude) in the decoder's own table (kEndOfBlock for the end).
Code CodeOf(uint8_t skip, int16_t amplitude) {
  const dvvideo::VlcEntry* table = dvvideo::VlcTable();
  for (uint32_t i = 0; i < (1u << dvvideo::kVlcIndexBits); ++i) {
    const dvvideo::VlcEntry& e = table[i];
    if (e.length != 0 && e.skip == skip &&
        (skip == dvvideo::kEndOfBlock || e.amplitude == amplitude)) {
      return {i >> (dvvideo::kVlcIndexBits - e.length), e.length};
    }
  }
  ADD_FAILURE() << "no code for " << int{skip} << ", " << amplitude;
  return {0, 0};
}

// Writes codes into a block area from a bit on, most significant bit first.
class AreaWriter {
 public:
  AreaWriter(uint8_t* area, uint32_t bit) : area_(area), bit_(bit) {}
  void Put(Code code) {
    for (uint32_t i = 0; i < code.length; ++i, ++bit_) {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit_ % 8));
      if ((code.bits >> (code.length - 1 - i)) & 1) {
        area_[bit_ / 8] |= mask;
      } else {
        area_[bit_ / 8] &= static_cast<uint8_t>(~mask);
      }
    }
  }
  uint32_t Bit() const { return bit_; }

 private:
  uint8_t* area_;
  uint32_t bit_;
};

enum class FreeSpace { kContinues, kBroken };

// Five macroblocks of flat blocks, each only its end of block, but the first macroblock's Y0:
// amplitudes that fill its own area to the last bit, going on in Y1's free space, either with
// three more amplitudes and the end, or with two amplitudes and a run past the block's end.
// With ownAreaBreak, the second macroblock's Y0 begins with such a run instead.
struct Segment {
  uint8_t blocks[kMacroblocksPerSegment][80] = {};
  Segment(FreeSpace freeSpace, bool ownAreaBreak) {
    const Code one = CodeOf(0, 1);
    const Code two = CodeOf(0, 2);
    const Code end = CodeOf(dvvideo::kEndOfBlock, 0);
    const Code pastTheEnd = {0x1FBF, 13};  // 63 zeros and nothing placed: past coefficient 64
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      uint8_t* b = blocks[j];
      b[0] = 4 << 5;  // a video block
      b[1] = 0;
      b[2] = static_cast<uint8_t>(j);
      b[3] = 15;  // STA 0, QNO 15: the finest steps
      std::memset(b + 4, 0xAA, 76);
      for (uint32_t k = 0; k < 6; ++k) {
        AreaWriter area(b + kAreaStart[k], 0);
        area.Put({0, kHeaderBits});
        if (j == 0 && k == 0) continue;
        if (j == 1 && k == 0 && ownAreaBreak) {
          area.Put(pastTheEnd);
          continue;
        }
        area.Put(end);
      }
    }
    // Y0 of the first macroblock: exactly its area, no code cut off at its end.
    const uint32_t bits = kAreaBytes[0] * 8 - kHeaderBits;
    AreaWriter y0(blocks[0] + kAreaStart[0], kHeaderBits);
    uint32_t ones = 0;
    while ((bits - ones * one.length) % two.length != 0) ++ones;
    for (uint32_t i = 0; i < ones; ++i) y0.Put(one);
    while (y0.Bit() < kHeaderBits + bits) y0.Put(two);
    EXPECT_EQ(y0.Bit(), kHeaderBits + bits);
    // Y1's free space, the start of the first macroblock's pool.
    AreaWriter y1(blocks[0] + kAreaStart[1], kHeaderBits + end.length);
    y1.Put(one);
    y1.Put(one);
    if (freeSpace == FreeSpace::kContinues) {
      y1.Put(one);
      y1.Put(end);
    } else {
      y1.Put(pastTheEnd);
    }
  }
  void Decode(DecodedMacroblock out[kMacroblocksPerSegment]) const {
    const uint8_t* pointers[kMacroblocksPerSegment];
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) pointers[j] = blocks[j];
    dvvideo::DecodeSegment(pointers, out);
  }
};

uint32_t NonZero(const dvvideo::DecodedBlock& block) {
  uint32_t count = 0;
  for (int16_t c : block.coefficients) count += c != 0 ? 1 : 0;
  return count;
}

TEST(SegmentOverflowDamageTest, ABrokenCodeInTheFreeSpaceLeavesTheOwnAreasCoefficients) {
  DecodedMacroblock continued[kMacroblocksPerSegment];
  DecodedMacroblock brokenInFreeSpace[kMacroblocksPerSegment];
  DecodedMacroblock brokenInOwnArea[kMacroblocksPerSegment];
  Segment(FreeSpace::kContinues, false).Decode(continued);
  Segment(FreeSpace::kBroken, false).Decode(brokenInFreeSpace);
  Segment(FreeSpace::kContinues, true).Decode(brokenInOwnArea);

  const dvvideo::DecodedBlock& whole = continued[0].blocks[0];
  const dvvideo::DecodedBlock& ownOnly = brokenInOwnArea[0].blocks[0];
  const dvvideo::DecodedBlock& broken = brokenInFreeSpace[0].blocks[0];
  // Read cleanly, Y1's free space adds its three amplitudes to Y0.
  EXPECT_FALSE(whole.damaged);
  EXPECT_EQ(NonZero(whole), NonZero(ownOnly) + 3);
  EXPECT_TRUE(ownOnly.damaged);
  EXPECT_TRUE(brokenInOwnArea[1].blocks[0].damaged);
  // Broken there, Y0 is what its own area held, to the coefficient.
  EXPECT_TRUE(broken.damaged);
  EXPECT_TRUE(broken.acPresent);
  EXPECT_EQ(0, std::memcmp(broken.coefficients, ownOnly.coefficients, sizeof broken.coefficients));
  // The blocks that ended in their own areas are untouched by either break.
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    for (uint32_t k = 0; k < 6; ++k) {
      if (k == 0 && j < 2) continue;
      EXPECT_FALSE(brokenInFreeSpace[j].blocks[k].damaged) << j << " " << k;
      EXPECT_EQ(0, std::memcmp(brokenInFreeSpace[j].blocks[k].coefficients,
                               continued[j].blocks[k].coefficients,
                               sizeof continued[j].blocks[k].coefficients))
          << j << " " << k;
    }
  }
}

// Every block its own number of amplitudes, none past its own area: block k of macroblock j
// has (j + k) % 6, so that among the blocks read together each comes to its end first, last
// and in between.
TEST(SegmentCodeReaderTest, EachBlockReadWholeWhicheverOfItsNeighboursEndsFirst) {
  const Code one = CodeOf(0, 1);
  const Code end = CodeOf(dvvideo::kEndOfBlock, 0);
  uint8_t blocks[kMacroblocksPerSegment][80] = {};
  const uint8_t* pointers[kMacroblocksPerSegment];
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    uint8_t* b = blocks[j];
    b[0] = 4 << 5;  // a video block
    b[2] = static_cast<uint8_t>(j);
    b[3] = 15;  // STA 0, QNO 15
    std::memset(b + 4, 0xAA, 76);
    for (uint32_t k = 0; k < 6; ++k) {
      AreaWriter area(b + kAreaStart[k], 0);
      area.Put({0, kHeaderBits});
      for (uint32_t i = 0; i < (j + k) % 6; ++i) area.Put(one);
      area.Put(end);
    }
    pointers[j] = b;
  }
  DecodedMacroblock out[kMacroblocksPerSegment];
  dvvideo::DecodeSegment(pointers, out);
  for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
    for (uint32_t k = 0; k < 6; ++k) {
      const dvvideo::DecodedBlock& block = out[j].blocks[k];
      EXPECT_EQ(NonZero(block), (j + k) % 6) << j << " " << k;
      EXPECT_EQ(block.acPresent, (j + k) % 6 != 0) << j << " " << k;
      EXPECT_FALSE(block.damaged) << j << " " << k;
    }
  }
}

}  // namespace
