// A 100 Mb/s 1080-line frame (four DIF channels: 480000 bytes at 60 Hz, 576000 at 50 Hz) to
// 4:2:2 planes of 1280 x 1080 (60 Hz) or 1440 x 1080 (50 Hz), chroma half as wide. A macroblock
// whose DIF block is not a video block in its place, or whose status reports an uncorrected error,
// is painted neutral grey; a block whose codes run past its 64th coefficient keeps its DC, as in
// DV25 frames.
#ifndef TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
#define TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_

#include <cstdint>

#include "engine/dv_planes.h"

namespace dvvideo {

// Reads exactly the frame's bytes; writes the planes of targets (Hd1080Width(is625) luma and
// half as many chroma samples a line, 1080 lines, at their strides). Returns true when
// something was concealed.
bool DecodeHd1080Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
