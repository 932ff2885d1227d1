// A 100 Mb/s 720-line frame (two DIF channels: 240000 bytes at 60 Hz, 288000 at 50 Hz) to
// 4:2:2 planes of 960 x 720, chroma half as wide. Damage as in 1080-line frames
// (dv_hd_picture_decoder.h): a macroblock that is not a video block in its place, or whose
// status reports an uncorrected error, is painted neutral grey; a block whose codes run past its
// 64th coefficient keeps its DC.
#ifndef TAVDV_ENGINE_DV_HD720_PICTURE_DECODER_H_
#define TAVDV_ENGINE_DV_HD720_PICTURE_DECODER_H_

#include <cstdint>

#include "engine/dv_planes.h"

namespace dvvideo {

// Reads exactly the frame's bytes; writes the planes of targets (kHd720Width luma and half as
// many chroma samples a line, kHd720Height lines, at their strides). Returns true when something
// was concealed.
bool DecodeHd720Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD720_PICTURE_DECODER_H_
