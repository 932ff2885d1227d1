// The DIF header of a frame as its intact copies tell it: every DIF sequence starts with a
// header block carrying the same DSF (system) and APT (chroma sampling), so a frame whose first
// header block is damaged still names its system and sampling through the others.
#ifndef TAVDV_ENGINE_DV_FRAME_HEADER_H_
#define TAVDV_ENGINE_DV_FRAME_HEADER_H_

#include <cstdint>

namespace dvheader {

struct HeaderReading {
  bool found;   // at least one header block has an intact ID (section 0, block 0, its sequence)
  bool is625;   // DSF of the majority of those blocks (ties: the earliest)
  uint8_t apt;  // APT (3 bits) of the first intact block with that DSF
};

// Reads the header blocks of the Sequences(is625) sequences; nothing past FrameSize(is625).
HeaderReading ReadHeaders(const uint8_t* frame, bool is625);

}  // namespace dvheader

#endif  // TAVDV_ENGINE_DV_FRAME_HEADER_H_
