// 100 Mb/s 1080-line pictures: segments to blocks to planes.
#include "engine/dv_hd_picture_decoder.h"

#include <cstring>

#include "engine/dv_dif.h"
#include "engine/dv_hd_macroblock_map.h"
#include "engine/dv_idct.h"
#include "engine/dv_noise_check.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_segment_decoder.h"

namespace dvvideo {
namespace {

// Turns one DIF sequence at a time into samples in the caller's planes. Each segment's five DIF
// blocks are checked against their expected position, decoded together, then transformed and
// written macroblock by macroblock at the places a table built on first use gives. Only after its
// samples are in the planes is a macroblock graded intact, degraded or lost. The 1080-line and
// 720-line entry points share this path and differ in their place table, segment decoder and
// number of sequences.
constexpr uint8_t kGrey = 128;
// Stands in for a misplaced block: a section type that is not video makes it unusable.
const uint8_t kLostBlock[dvdif::kBlockSize] = {0xff, 0xff, 0xff, 0xff};

// Hidden is tested first, so a macroblock outside the picture stays hidden whatever its wide flag
// says; its x and y are copied but not used for writing.
MacroblockPlace PlaceOf(const HdMacroblockPlace& hd) {
  const MacroblockShape shape = !hd.shown ? MacroblockShape::kHidden
                                : hd.wide ? MacroblockShape::kHdWide
                                          : MacroblockShape::kHdSquare;
  return MacroblockPlace{hd.x, hd.y, shape};
}

// The 8-8 transforms of the active level, looked up once a sequence: one block, and two at once
// (null where the level has no such form).
struct Transforms88 {
  IdctFunction block;
  IdctPairFunction pair;
};

void Transform(const Transforms88& t, const DecodedBlock& block, uint8_t* out, ptrdiff_t stride) {
  // With the DC alone every sample is equal, so a flat fill gives the same result as the full
  // transform at far less cost.
  if (!block.acPresent) {
    IdctDcOnly(block.coefficients[0], out, stride);
  } else {
    t.block(block.coefficients, out, stride);
  }
}

// Two blocks at once where the machine can and both need the full transform.
void TransformPair(const Transforms88& t, const DecodedBlock& a, uint8_t* outA,
                   const DecodedBlock& b, uint8_t* outB, ptrdiff_t stride) {
  // A pair with just one AC block goes one by one, so that its DC-only block still takes the cheap
  // fill. Both outputs share one stride, so a pair must lie within one plane.
  if (a.acPresent && b.acPresent && t.pair != nullptr) {
    t.pair(a.coefficients, outA, stride, b.coefficients, outB, stride);
    return;
  }
  Transform(t, a, outA, stride);
  Transform(t, b, outB, stride);
}

// Paints with 128, which is mid-grey in luma and no colour in chroma, so the same value serves all
// three planes.
void Fill(uint8_t* at, uint32_t stride, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; ++y) std::memset(at + y * stride, kGrey, width);
}

// Expects a shown macroblock: any shape but kHdWide is written as 16x16. Blocks 0 to 3 are luma, 4
// and 5 Cr, 6 and 7 Cb.
void WriteMacroblock(const Transforms88& transforms, const DecodedHdMacroblock& mb,
                     MacroblockPlace place, const DvPlaneTargets& t) {
  const uint32_t ys = t.yStride;
  const uint32_t cs = t.cStride;
  uint8_t* y = t.y + place.y * ys + place.x;
  uint8_t* cr = t.cr + place.y * cs + place.x / 2;
  uint8_t* cb = t.cb + place.y * cs + place.x / 2;
  const bool wide = place.shape == MacroblockShape::kHdWide;
  // Coefficients of an unusable macroblock are not looked at; its whole area is painted, so
  // nothing left in the planes from before shows through.
  if (mb.unusable) {
    Fill(y, ys, wide ? 32 : 16, wide ? 8 : 16);
    Fill(cr, cs, wide ? 16 : 8, wide ? 8 : 16);
    Fill(cb, cs, wide ? 16 : 8, wide ? 8 : 16);
    return;
  }
  const DecodedBlock* b = mb.blocks;
  if (wide) {
    // The wide shape has all four luma blocks on the same eight lines, at columns 0, 8, 16 and 24.
    TransformPair(transforms, b[0], y, b[1], y + 8, ys);
    TransformPair(transforms, b[2], y + 16, b[3], y + 24, ys);
    TransformPair(transforms, b[4], cr, b[5], cr + 8, cs);
    TransformPair(transforms, b[6], cb, b[7], cb + 8, cs);
    return;
  }
  TransformPair(transforms, b[0], y, b[1], y + 8, ys);
  // The square shape puts Y2 and Y3 eight lines below Y0 and Y1, and the second block of each
  // chroma plane eight lines below the first.
  TransformPair(transforms, b[2], y + 8 * ys, b[3], y + 8 * ys + 8, ys);
  TransformPair(transforms, b[4], cr, b[5], cr + 8 * cs, cs);
  TransformPair(transforms, b[6], cb, b[7], cb + 8 * cs, cs);
}

// Call after WriteMacroblock, since the noise check is handed the planes that hold the finished
// samples. The worst finding wins: lost is decided before damaged blocks are looked for.
MacroblockState StateOf(const DecodedHdMacroblock& mb, const MacroblockPlace& place,
                        const DvPlaneTargets& targets) {
  if (mb.unusable) return MacroblockState::kLost;
  // Codes read from noise may all be valid; the picture they make is not.
  uint32_t withAc = 0;
  for (uint32_t b = 0; b < kHdBlocksPerMacroblock; ++b) {
    // One bit for each block: AC in blocks 0 and 6 alone gives 1 + 64 = 65.
    withAc |= mb.blocks[b].acPresent ? 1u << b : 0u;
  }
  if (LooksLikeNoise(targets, place, withAc)) return MacroblockState::kLost;
  for (const DecodedBlock& b : mb.blocks) {
    if (b.damaged) return MacroblockState::kDegraded;
  }
  return MacroblockState::kIntact;
}

}  // namespace

// The returned table lives as long as the program. Building it inside a function static makes the
// first call do the work once, even if several threads arrive together.
const MacroblockPlace* Hd1080Places(bool is625) {
  struct Tables {
    MacroblockPlace at60[kMaxHd1080Macroblocks];
    MacroblockPlace at50[kMaxHd1080Macroblocks];
    Tables() {
      HdMacroblockPlace hd[kMaxHd1080Macroblocks];
      PlaceHd1080Macroblocks(false, hd);
      // At 60 Hz only 4 x 10 x 135 = 5400 of the 6480 entries are filled, so an index must stay
      // below Hd1080Macroblocks for the same system.
      for (uint32_t n = 0; n < Hd1080Macroblocks(false); ++n) at60[n] = PlaceOf(hd[n]);
      PlaceHd1080Macroblocks(true, hd);
      for (uint32_t n = 0; n < Hd1080Macroblocks(true); ++n) at50[n] = PlaceOf(hd[n]);
    }
  };
  static const Tables tables;
  return is625 ? tables.at50 : tables.at60;
}

const MacroblockPlace* Hd720Places(bool is625) {
  struct Tables {
    MacroblockPlace at60[kMaxHd720Macroblocks];
    MacroblockPlace at50[kMaxHd720Macroblocks];
    Tables() {
      HdMacroblockPlace hd[kMaxHd720Macroblocks];
      // The one scratch array serves both systems in turn, so each must be converted before the
      // next placement overwrites it.
      PlaceHd720Macroblocks(false, hd);
      for (uint32_t n = 0; n < Hd720Macroblocks(false); ++n) at60[n] = PlaceOf(hd[n]);
      PlaceHd720Macroblocks(true, hd);
      for (uint32_t n = 0; n < Hd720Macroblocks(true); ++n) at50[n] = PlaceOf(hd[n]);
    }
  };
  static const Tables tables;
  return is625 ? tables.at50 : tables.at60;
}

namespace {

using HdSegmentDecoder = void (*)(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                                  DecodedHdMacroblock out[kMacroblocksPerSegment]);

// The place table and the segment decoder must belong to the same picture height, and places must
// be the table for is625.
bool DecodeSequenceOf(const uint8_t* frame, bool is625, uint32_t sequence,
                      const MacroblockPlace* places, HdSegmentDecoder decodeSegment,
                      const DvPlaneTargets& targets, uint8_t* states) {
  const uint32_t perChannel = dvdif::Sequences(is625);
  bool concealed = false;
  const Transforms88 transforms{Idct(kDct88), IdctPair(kDct88)};
  DecodedHdMacroblock mbs[kMacroblocksPerSegment];
  for (uint32_t k = 0; k < kSegmentsPerSequence; ++k) {
    const uint8_t* blocks[kMacroblocksPerSegment];
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      const uint32_t number = k * kMacroblocksPerSegment + j;
      blocks[j] = dvdif::Block(frame, sequence, dvdif::VideoBlockIndex(number));
      // A DIF block carries its sequence number within its channel, hence the remainder: at 60 Hz
      // sequence 23 must read as 3. Its block number must match too, so segment 2, macroblock 3
      // expects 13.
      if (dvdif::SequenceOf(blocks[j]) != sequence % perChannel ||
          dvdif::BlockNumberOf(blocks[j]) != number) {
        // The slot is replaced rather than skipped because the segment decoder takes all five
        // macroblocks at once.
        blocks[j] = kLostBlock;
      }
    }
    decodeSegment(blocks, mbs);
    for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
      // Index over the whole frame, shared by places and states: sequence 2, segment 3, macroblock
      // 4 gives 270 + 15 + 4 = 289.
      const uint32_t n = sequence * kMacroblocksPerSequence + k * kMacroblocksPerSegment + j;
      const MacroblockPlace& place = places[n];
      MacroblockState state = MacroblockState::kIntact;
      // Hidden macroblocks have been decoded with their segment but are not written; they keep the
      // intact state and so do not count as concealed.
      if (place.shape != MacroblockShape::kHidden) {
        WriteMacroblock(transforms, mbs[j], place, targets);
        state = StateOf(mbs[j], place, targets);
      }
      concealed |= state != MacroblockState::kIntact;
      if (states != nullptr) states[n] = static_cast<uint8_t>(state);
    }
  }
  return concealed;
}

}  // namespace

// Pairs the 1080-line place table with the segment decoder of the same system; the two must be
// changed together.
bool DecodeHd1080Sequence(const uint8_t* frame, bool is625, uint32_t sequence,
                          const DvPlaneTargets& targets, uint8_t* states) {
  return DecodeSequenceOf(frame, is625, sequence, Hd1080Places(is625), DecodeHdSegment, targets,
                          states);
}

bool DecodeHd720Sequence(const uint8_t* frame, bool is625, uint32_t sequence,
                         const DvPlaneTargets& targets, uint8_t* states) {
  return DecodeSequenceOf(frame, is625, sequence, Hd720Places(is625), DecodeHd720Segment, targets,
                          states);
}

bool DecodeHd1080Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets) {
  bool concealed = false;
  for (uint32_t s = 0; s < 4 * dvdif::Sequences(is625); ++s) {
    // Damage in one sequence does not stop the loop: the rest are still decoded, and the results
    // are merged into one flag. At 60 Hz that is 40 sequences, at 50 Hz 48.
    concealed |= DecodeHd1080Sequence(frame, is625, s, targets, nullptr);
  }
  return concealed;
}

bool DecodeHd720Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets) {
  bool concealed = false;
  // Two channels make 20 sequences at 60 Hz and 24 at 50 Hz, where the hidden ones are still
  // decoded but write nothing.
  for (uint32_t s = 0; s < 2 * dvdif::Sequences(is625); ++s) {
    concealed |= DecodeHd720Sequence(frame, is625, s, targets, nullptr);
  }
  return concealed;
}

}  // namespace dvvideo
