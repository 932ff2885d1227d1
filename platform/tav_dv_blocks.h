// The DV engine's view of each DIF block of one frame: what kind of block its place holds and
// whether it was read intact, as a merge of several captures of one tape chooses blocks by.
#ifndef TAVDV_PLATFORM_TAV_DV_BLOCKS_H_
#define TAVDV_PLATFORM_TAV_DV_BLOCKS_H_

#include <cstdint>

// What a place in a DIF sequence holds (the section types of the block IDs).
enum TavDvBlockKind : uint8_t {
  kTavBlockHeader = 0,
  kTavBlockSubcode = 1,
  kTavBlockVaux = 2,
  kTavBlockAudio = 3,
  kTavBlockVideo = 4,
};
constexpr uint32_t kTavBlockKinds = 5;
constexpr uint32_t kTavDvBlockSize = 80;
constexpr uint32_t kTavDvBlocksPerSequence = 150;
constexpr uint32_t kTavDvSequenceSize = kTavDvBlockSize * kTavDvBlocksPerSequence;
// Blocks of the largest frame of the family: four DIF channels of 625/50's twelve sequences
// (a 25 Mb/s frame has 1500 or 1800).
constexpr uint32_t kTavDvMaxSequences = 4 * 12;
constexpr uint32_t kTavDvMaxBlocks = kTavDvMaxSequences * kTavDvBlocksPerSequence;

struct TavDvBlockState {
  uint8_t kind;    // TavDvBlockKind of the place
  uint8_t idOk;    // the block's ID is the one its place calls for
  uint8_t intact;  // read without error, as far as the block itself can tell: header, VAUX: the
                   // ID; subcode: the ID and every sync block's number; audio: the ID and no
                   // sample below the frame's count carrying the error code; video: the ID and
                   // STA 0000
  uint8_t packs;   // subcode: sync blocks with their number; VAUX: packs that are not 0xFF
                   // (a block read with fewer packs than another copy of it lost some)
};

// Fills states[0 .. sequences x 150) in the order of the blocks in the frame, for a frame of
// the system is625 (120000 or 144000 bytes readable).
void ReadTavDvBlockStates(const uint8_t* frame, bool is625, TavDvBlockState* states);

#endif  // TAVDV_PLATFORM_TAV_DV_BLOCKS_H_
