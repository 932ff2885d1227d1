// One video segment of a DV25 frame (five compressed macroblocks of 77 bytes, 385 bytes in
// all) to the dequantised coefficients of its 30 DCT blocks: the DC, DCT mode and class of each
// block, and the variable-length codes read in the three passes of the standard: each block in
// its own area; what does not fit, in the unused space of the other blocks of its macroblock;
// what still does not fit, in the unused space of the whole segment (in a segment where the
// recorder replaced some macroblocks with another frame's, a status that is no error and not 0,
// only among the others: the replaced ones keep to their own space).
#ifndef TAVDV_ENGINE_DV_SEGMENT_DECODER_H_
#define TAVDV_ENGINE_DV_SEGMENT_DECODER_H_

#include <cstdint>

#include "engine/dv_macroblock_map.h"
#include "engine/dv_video_tables.h"

namespace dvvideo {

constexpr uint32_t kBlocksPerMacroblock = 6;  // Y0 Y1 Y2 Y3 Cr Cb
constexpr uint32_t kCompressedMacroblockSize = 77;

struct DecodedBlock {
  alignas(16) int16_t coefficients[64];  // row * 8 + column, as Scan() places them
  DctMode mode;
  bool acPresent;  // any AC coefficient decoded (otherwise the block is its DC)
  bool damaged;    // concealed: codes that run past the 64th coefficient (DC kept,
                   // AC dropped), or codes left unread in a segment with such a block
};

struct DecodedMacroblock {
  DecodedBlock blocks[kBlocksPerMacroblock];
  bool unusable;  // error status or a DIF block that is not video: nothing of it is decoded
};

// A 100 Mb/s macroblock: Y0..Y3, Cr0, Cr1, Cb0, Cb1, all 8-8 DCT blocks.
constexpr uint32_t kHdBlocksPerMacroblock = 8;
struct DecodedHdMacroblock {
  DecodedBlock blocks[kHdBlocksPerMacroblock];
  bool unusable;
};

// macroblocks[j]: the 80-byte DIF video block of macroblock j (ID, STA/QNO, 76 data bytes).
// Reads exactly those 5 x 80 bytes.
void DecodeSegment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                   DecodedMacroblock out[kMacroblocksPerSegment]);
// The same for a segment of a 100 Mb/s 1080-line frame.
void DecodeHdSegment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                     DecodedHdMacroblock out[kMacroblocksPerSegment]);
// The same for a segment of a 720-line frame: the same layout, other weights.
void DecodeHd720Segment(const uint8_t* const macroblocks[kMacroblocksPerSegment],
                        DecodedHdMacroblock out[kMacroblocksPerSegment]);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_SEGMENT_DECODER_H_
