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
// Scale: the sum over all 8100 DCT blocks of a 525/60 frame of the change of the block's DC
// coefficient, where changes below 4 count as 0 and changes above 64 as 64; a 625/50 sum (9720
// blocks) is scaled by 10/12 so that both systems share one scale. A DC step is half a level
// of the block's mean, so a uniform luma change of 8 levels over the whole picture gives
// 5400 x 16 = 86400, and scene detection's threshold of 100000 (sensitivity 5) is about a
// change of 9 levels everywhere or of 32 levels or more on a quarter of the blocks. Measured
// on the scene-cut test clips (lavfi shots with motion, zoom, pans and noise): hard cuts give
// 380000 to 480000; frames inside a shot 15000 to 130000 that stay level from frame to frame,
// so that they fail the twice-the-step-before rule even at sensitivity 9; identical frames 0.
// The largest value is 8100 x 64 = 518400.
// Pure function of its inputs: safe on any thread at any time.
uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later);

// The same difference computed one coefficient at a time (FrameDifference uses SSE2 where the
// target has it); for tests that check the two agree.
uint32_t FrameDifferenceScalar(bool is625, const uint8_t* earlier, const uint8_t* later);

}  // namespace dvcompare

#endif  // TAVDV_ENGINE_DV_COMPARE_H_
