// The constant tables of DV25 video decoding (IEC 61834-2, SMPTE 314M): the variable-length
// codes of (run, amplitude), the coefficient scans of both DCT modes, the inverse weights, the
// quantisation steps, and the fixed-point dequantisers built from them.
#ifndef TAVDV_ENGINE_DV_VIDEO_TABLES_H_
#define TAVDV_ENGINE_DV_VIDEO_TABLES_H_

#include <cstdint>

namespace dvvideo {

// The 8-8 and 2-4-8 modes of a DCT block (the m0 bit after its DC).
enum DctMode : uint8_t { kDct88 = 0, kDct248 = 1 };

// One entry of the code look-up, indexed by the next 13 bits of a block's codes: every code with
// its sign bit, and the run escape (1111110 + 6-bit run). Indexes that start with 1111111 (the
// amplitude escape, 16 bits with its sign) are decoded without it.
struct VlcEntry {
  uint8_t length;     // bits of the code and its sign; 0 where no code begins so
  uint8_t skip;       // scan positions passed before the amplitude is placed; a (run, 0) code
                      // passes run + 1 and places nothing; kEndOfBlock ends the block
  int16_t amplitude;  // signed; 0: no coefficient
};
constexpr uint8_t kEndOfBlock = 0xff;
constexpr uint32_t kVlcIndexBits = 13;
const VlcEntry* VlcTable();  // 1 << kVlcIndexBits entries
// VlcTable()[index] worked out from the codes alone, for a few look-ups without the tables.
VlcEntry VlcEntryAt(uint32_t index);
// The codes of kShortVlcIndexBits bits or fewer (sign included), nearly all of those a frame
// holds, in a table small enough to stay in the first-level cache; length 0 where the code is
// longer (or none), to be read from VlcTable.
constexpr uint32_t kShortVlcIndexBits = 10;
const VlcEntry* ShortVlcTable();  // 1 << kShortVlcIndexBits entries

// Scan position (0..63) to the coefficient's place in the 8x8 block (row * 8 + column). For
// 8-8 blocks the row is the vertical frequency; for 2-4-8 blocks rows 0..3 hold the vertical
// frequencies of the field sum and rows 4..7 those of the field difference.
const uint8_t* Scan(DctMode mode);

// Area (0..3) of each scan position: the four zones with their own quantisation step.
const uint8_t* ScanArea();

// The dequantiser of a block: for each scan position, the factor (in units of
// 2^-kDequantShift) that turns a decoded amplitude into the coefficient the inverse DCT takes:
// quantisation step of the area for the quantisation number and class, times two for class 3,
// divided by the weight of the coefficient. Index by (mode, class 0..3, qno 0..15); the
// dequantisers of all three lie one after another, 64 apart, from (kDct88, 0, 0) on.
constexpr int32_t kDequantShift = 12;
// Coefficients reach the inverse DCT with this many fractional bits. Whole coefficients give
// pictures within 1 of libavcodec's and the same fidelity to the source; two fractional bits
// gain under 0.1 dB but move the pictures up to 2 from libavcodec's.
constexpr int32_t kCoefficientFractionBits = 0;
const int32_t* Dequantiser(DctMode mode, uint32_t blockClass, uint32_t qno);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_VIDEO_TABLES_H_
