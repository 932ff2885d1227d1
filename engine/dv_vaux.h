// The VAUX packs of a DV frame (IEC 61834-4, SMPTE 314M) and what the engine reads from them:
// the signal type of the source pack (0x60), the display mode of the source control pack
// (0x61), and the chroma sampling from the header.
#ifndef TAVDV_ENGINE_DV_VAUX_H_
#define TAVDV_ENGINE_DV_VAUX_H_

#include <cstdint>

#include "engine/dv_dif.h"

namespace dvvaux {

constexpr uint8_t kSourcePack = 0x60;
constexpr uint8_t kSourceControlPack = 0x61;

// The first 5-byte pack of the given type in the VAUX blocks (three per sequence, fifteen packs
// each), sequence by sequence; null when the frame carries none.
const uint8_t* FindPack(const uint8_t* frame, bool is625, uint8_t type);

// The family the source pack's STYPE field (PC3 bits 4..0) names: 50 Mb/s (00100), 100 Mb/s
// 1080-line (10100, 10101) or 720-line (11000); 25 Mb/s for any other value and for a frame
// without a source pack. Reads the first DIF channel (FrameSize(is625) bytes) only.
dvdif::Family SignalFamily(const uint8_t* frame, bool is625);

// TAV_VIDEO_ASPECT: 16:9 when the source control pack's display select mode (DISP, PC2 bits
// 2..0) is 010, the full 16:9 (squeezed) picture; 4:3 for every other mode (4:3 and the
// letterboxed modes) and when the frame has no source control pack.
uint32_t Aspect(const uint8_t* frame, bool is625);

// TAV_VIDEO_CHROMA: 4:2:2 for the 50 and 100 Mb/s families; 4:1:1 for 525/60 and for 625/50 with a
// nonzero APT (header byte 4 bits 2..0, SMPTE 314M); 4:2:0 for 625/50 with APT 0 (IEC 61834).
uint32_t Chroma(const uint8_t* frame, bool is625);

}  // namespace dvvaux

#endif  // TAVDV_ENGINE_DV_VAUX_H_
