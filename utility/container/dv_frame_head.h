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

// The size of the frame whose first six blocks are at p (kFrameHeadBytes): a DIF channel of
// the system the header's DSF bit names (120000 or 144000 bytes), times the channels the VAUX
// source pack's signal type (STYPE, PC3 bits 4..0) calls for: two for 50 Mb/s and 720-line
// 100 Mb/s, four for 1080-line 100 Mb/s, one otherwise or without a source pack among the
// first sequence's VAUX packs.
inline uint32_t FrameSizeOfHead(const uint8_t* p) {
  const uint32_t channel = (p[3] & 0x80) != 0 ? 144000 : 120000;
  for (uint32_t block = 3; block < 6; ++block) {
    for (uint32_t k = 0; k < 15; ++k) {
      const uint8_t* pack = p + block * kDifBlock + 3 + k * 5;
      if (pack[0] != 0x60) continue;
      switch (pack[3] & 0x1F) {
        case 0x04:
        case 0x18:
          return 2 * channel;
        case 0x14:
        case 0x15:
          return 4 * channel;
        default:
          return channel;
      }
    }
  }
  return channel;
}

}  // namespace tavcontainer

#endif  // TAVDV_UTILITY_CONTAINER_DV_FRAME_HEAD_H_
