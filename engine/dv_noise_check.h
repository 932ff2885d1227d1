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
// withAc: bit b set when block b of the macroblock (Y0 Y1 Y2 Y3 Cr Cb, or at 100 Mb/s Y0..Y3 Cr0
// Cr1 Cb0 Cb1) has AC coefficients.
bool LooksLikeNoise(const DvPlaneTargets& planes, const MacroblockPlace& place, uint32_t withAc);

// In the video segments where damage was found (a macroblock of MacroblockState lost or
// degraded in `states`), marks lost each macroblock still taken as intact whose luma stands
// apart from the intact picture around it on every side it has (at least two) while neither it
// nor that picture is busy enough to explain the step: what codes read from garbage give when
// they happen to parse, a patch of the wrong brightness. Outside damaged segments nothing is
// looked at, so clean pictures are never touched.
void FindNoiseInDamagedSegments(const DvPlaneTargets& planes, uint32_t width, uint32_t height,
                                const MacroblockPlace* places, uint32_t macroblocks,
                                uint8_t* states);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_NOISE_CHECK_H_
