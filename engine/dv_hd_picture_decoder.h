// A 100 Mb/s frame to 4:2:2 planes, chroma half as wide: 1080 lines (four DIF channels: 480000
// bytes at 60 Hz, 576000 at 50 Hz) of 1280 (60 Hz) or 1440 (50 Hz) samples, or 720 lines (two
// DIF channels: 240000 bytes at 60 Hz, 288000 at 50 Hz) of 960, progressive. Damage is
// handled as in DV25 frames (dv_picture_decoder.h): a macroblock whose DIF block is not a video
// block in its place, whose status reports an uncorrected error or whose picture only noise
// makes is painted neutral grey and marked lost; a block whose codes run past its 64th
// coefficient keeps its DC, and its macroblock is marked degraded.
#ifndef TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
#define TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_

#include <cstdint>

#include "engine/dv_macroblock_map.h"
#include "engine/dv_planes.h"

namespace dvvideo {

// Every macroblock's place in the picture of the system (kHdSquare, kHdWide or kHidden), by
// sequence * 135 + segment * 5 + macroblock, the four channels' sequences one after the other.
const MacroblockPlace* Hd1080Places(bool is625);

// Decodes DIF sequence `sequence` (0 .. 4 x Sequences(is625) - 1) of the frame into the planes
// of targets (Hd1080Width(is625) luma and half as many chroma samples a line, 1080 lines, at
// their strides); states (may be null) receives a MacroblockState for each of its macroblocks
// at their indexes (a hidden one is intact). Reads only that sequence's bytes. Returns true
// when something was concealed.
bool DecodeHd1080Sequence(const uint8_t* frame, bool is625, uint32_t sequence,
                          const DvPlaneTargets& targets, uint8_t* states);

// The whole frame on the calling thread (every sequence as above).
bool DecodeHd1080Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets);

// The same for 720-line frames: 2 x Sequences(is625) sequences, kHd720Width x kHd720Height
// planes (a 50 Hz channel's last two sequences in no picture).
const MacroblockPlace* Hd720Places(bool is625);
bool DecodeHd720Sequence(const uint8_t* frame, bool is625, uint32_t sequence,
                         const DvPlaneTargets& targets, uint8_t* states);
bool DecodeHd720Picture(const uint8_t* frame, bool is625, const DvPlaneTargets& targets);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_HD_PICTURE_DECODER_H_
