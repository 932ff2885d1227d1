// 100 Mb/s 720-line pictures: segments to blocks to planes.
#include "engine/dv_hd720_picture_decoder.h"

#include <cstring>

#include "engine/dv_dif.h"
#include "engine/dv_hd_macroblock_map.h"
#include "engine/dv_idct.h"
#include "engine/dv_segment_decoder.h"

namespace dvvideo {
namespace {

// Used for all three planes: mid-level in luma, and no colour in Cr and Cb.
constexpr uint8_t kGrey = 128;
// Stands in for a misplaced block: a section type that is not video makes it unusable.
const uint8_t kLostBlock[dvdif::kBlockSize] = {0xff, 0xff, 0xff, 0xff};

const HdMacroblockPlace* Places(bool is625) {
  struct Tables {
    HdMacroblockPlace at60[kMaxHd720Macroblocks];
    HdMacroblockPlace at50[kMaxHd720Macroblocks];
    Tables() {
      PlaceHd720Macroblocks(false, at60);
      PlaceHd720Macroblocks(true, at50);
    }
  };
  // Both tables are built together on the first call, and the language guarantees one construction
  // even with concurrent callers.
  static const Tables tables;
  return is625 ? tables.at50 : tables.at60;
}

void Transform(const DecodedBlock& block, uint8_t* out, ptrdiff_t stride) {
  if (!block.acPresent) {
    IdctDcOnly(block.coefficients[0], out, stride);
  } else {
    Idct(kDct88)(block.coefficients, out, stride);
  }
}

// Y0 Y1 over Y2 Y3, Cr0 over Cr1, Cb0 over Cb1.
void WriteMacroblock(const DecodedHdMacroblock& mb, HdMacroblockPlace place,
                     const DvPlaneTargets& t) {
  const uint32_t ys = t.yStride;
  const uint32_t cs = t.cStride;
  // Places are in luma samples. Chroma is halved across but not down, so a macroblock at (384,
  // 144) has its chroma at (192, 144).
  uint8_t* y = t.y + place.y * ys + place.x;
  uint8_t* cr = t.cr + place.y * cs + place.x / 2;
  uint8_t* cb = t.cb + place.y * cs + place.x / 2;
  if (mb.unusable) {
    for (uint32_t line = 0; line < 16; ++line) {
      std::memset(y + line * ys, kGrey, 16);
      std::memset(cr + line * cs, kGrey, 8);
      std::memset(cb + line * cs, kGrey, 8);
    }
    return;
  }
  Transform(mb.blocks[0], y, ys);
  Transform(mb.blocks[1], y + 8, ys);
  Transform(mb.blocks[2], y + 8 * ys, ys);
  Transform(mb.blocks[3], y + 8 * ys + 8, ys);
  Transform(mb.blocks[4], cr, cs);
  Transform(mb.blocks[5], cr + 8 * cs, cs);
  Transform(mb.blocks[6], cb, cs);
  Transform(mb.blocks[7], cb + 8 * cs, cs);
}

}  // namespace

bool DecodeHd720Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets) {
  const HdMacroblockPlace* places = Places(is625);
  const uint32_t perChannel = dvdif::Sequences(is625);
  bool concealed = false;
  DecodedHdMacroblock mbs[kMacroblocksPerSegment];
  for (uint32_t sequence = 0; sequence < 2 * perChannel; ++sequence) {
    // Testing one macroblock is enough, because the map hides whole sequences. Hidden ones are
    // placed at (0, 0), so drawing them would overwrite the top left corner.
    if (!places[sequence * 135].shown) continue;  // a 50 Hz channel's last two sequences
    for (uint32_t k = 0; k < kSegmentsPerSequence; ++k) {
      const uint8_t* blocks[kMacroblocksPerSegment];
      for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
        const uint32_t number = k * kMacroblocksPerSegment + j;
        blocks[j] = dvdif::Block(frame, sequence, dvdif::VideoBlockIndex(number));
        // Sequence numbers in the block IDs restart in the second channel, hence the modulo: at 60
        // Hz, sequence 13 must carry 3.
        if (dvdif::SequenceOf(blocks[j]) != sequence % perChannel ||
            dvdif::BlockNumberOf(blocks[j]) != number) {
          // Replacing only this pointer keeps the segment at five blocks, so its other macroblocks
          // can still be decoded.
          blocks[j] = kLostBlock;
        }
      }
      // The five macroblocks are decoded together because DV lets codes that overflow one block
      // continue in spare space elsewhere in the segment.
      DecodeHd720Segment(blocks, mbs);
      for (uint32_t j = 0; j < kMacroblocksPerSegment; ++j) {
        // The index must match the order in which the map was filled: sequence 1, k 2, j 3 gives
        // 135 + 10 + 3 = 148, placed at (80, 576).
        WriteMacroblock(mbs[j], places[sequence * 135 + k * kMacroblocksPerSegment + j], targets);
        concealed |= mbs[j].unusable;
        // Damaged blocks have already been drawn; here they only set the result, and decoding goes
        // on.
        for (const DecodedBlock& b : mbs[j].blocks) concealed |= b.damaged;
      }
    }
  }
  return concealed;
}

}  // namespace dvvideo
