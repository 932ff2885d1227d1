// A 100 Mb/s 1080-line frame of the 60 Hz system (four DIF channels, 480000 bytes) to 4:2:2
// planes of 1280 x 1080 (chroma 640 x 1080). A macroblock whose DIF block is not a video block
// in its place, or whose status reports an uncorrected error, is painted neutral grey; a block
// whose codes run past its 64th coefficient keeps its DC, as in DV25 frames.
#ifndef TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
#define TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_

#include <cstdint>

#include "engine/dv_planes.h"

namespace dvvideo {

// Reads exactly 480000 bytes of frame; writes the planes of targets (luma 1280 and chroma 640
// samples a line, 1080 lines, at their strides). Returns true when something was concealed.
bool DecodeHd1080Picture(const uint8_t* frame, const DvPlaneTargets& targets);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
