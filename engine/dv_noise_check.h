// Noise told from picture: a macroblock whose codes read "validly" from noise (a head clog, a
// dropout read as data) but whose picture no camera block can have.
#ifndef TAVDV_ENGINE_DV_NOISE_CHECK_H_
#define TAVDV_ENGINE_DV_NOISE_CHECK_H_

#include <cstdint>

#include "engine/dv_macroblock_map.h"
#include "engine/dv_planes.h"

namespace dvvideo {

// True when one block of the decoded macroblock at `place` (luma, or either chroma plane) swings
// from one end of the range to the other between neighbouring samples again and again: a 0/255
// checkerboard, from coefficients far past what any 8-bit picture transforms to. Real pictures
// stay in DV's limited range (16-235 luma, 16-240 chroma) but for the ringing of sharp edges,
// which clips along the edge, not from sample to sample across a whole block.
bool LooksLikeNoise(const DvPlaneTargets& planes, const MacroblockPlace& place);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_NOISE_CHECK_H_
