// How the first DIF blocks of a DV frame read (IEC 61834-2): the header block of sequence 0
// followed by the first subcode block. A frame's first bytes tell its system, so frames of
// either system can be found in a raw stream without any container.
#ifndef TAVDV_UTILITY_CONTAINER_DV_FRAME_HEAD_H_
#define TAVDV_UTILITY_CONTAINER_DV_FRAME_HEAD_H_

#include <cstdint>

namespace tavcontainer {

constexpr uint32_t kDifBlock = 80;
// The first six blocks of sequence 0: header, two subcode, three VAUX; IsFrameStart reads the
// IDs of all six.
constexpr uint32_t kFrameHeadBytes = 6 * kDifBlock;
constexpr uint32_t kFrameStartBytes = 5 * kDifBlock + 3;

// An ID of a block of sequence 0, channel 0: section type, sequence 0 and FSC 0, block number.
inline bool IsBlockId(const uint8_t* id, uint8_t section, uint8_t number) {
  return (id[0] >> 5) == section && (id[1] & 0xF8) == 0 && id[2] == number;
}

// How many of the first six blocks stand where a frame's first sequence has them.
inline int FrameLayoutMatches(const uint8_t* p) {
  const uint8_t sections[6] = {0, 1, 1, 2, 2, 2};
  const uint8_t numbers[6] = {0, 0, 1, 0, 1, 2};
  int matches = 0;
  for (int i = 0; i < 6; ++i) matches += IsBlockId(p + i * kDifBlock, sections[i], numbers[i]);
  return matches;
}

// All six: the start of a frame (eighteen ID bytes, which neither noise nor the inside of a
// frame reproduces).
inline bool IsFrameStart(const uint8_t* p) {
  return IsBlockId(p, 0, 0) && IsBlockId(p + kDifBlock, 1, 0) && FrameLayoutMatches(p) == 6;
}

// At least two of the six: a frame's start even when its header block is damaged.
inline bool HasFrameLayout(const uint8_t* p) { return FrameLayoutMatches(p) >= 2; }

// The size of the 25 Mb/s frame the header block announces (its DSF bit).
inline uint32_t FrameSizeOfHeader(const uint8_t* p) { return (p[3] & 0x80) != 0 ? 144000 : 120000; }

}  // namespace tavcontainer

#endif  // TAVDV_UTILITY_CONTAINER_DV_FRAME_HEAD_H_
