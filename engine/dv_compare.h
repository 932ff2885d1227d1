// The difference of two DV frames for scene detection, from the DC coefficients of their DCT
// blocks alone (no decoding).
#ifndef TAVDV_ENGINE_DV_COMPARE_H_
#define TAVDV_ENGINE_DV_COMPARE_H_

#include <cstdint>

namespace dvcompare {

// Difference of two frames of the system is625, each FrameSize(is625) bytes. Both frames are
// walked macroblock by macroblock in stream order (video DIF block n of sequence s holds the
// same picture position in every frame, so no de-shuffling is needed); each DIF block holds
// one macroblock of four luma and two chroma DCT blocks, whose 9-bit DC coefficients sit at
// fixed bit positions (the first 9 bits of bytes 4, 18, 32, 46, 60 and 70 of the block).
//
// Scale: see the definition in dv_compare.cpp (kept next to the constants it describes).
// Pure function of its inputs: safe on any thread at any time.
uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later);

}  // namespace dvcompare

#endif  // TAVDV_ENGINE_DV_COMPARE_H_
