// The DIF layout of a DV frame (IEC 61834-2, SMPTE 314M, SMPTE 370M): where each block lives
// and how its ID reads. The accessors check no bounds: a caller learns the frame's system (and
// so its size, 120000/144000 bytes a DIF channel) first, and asks only for the sequences that
// system has (Sequences).
#ifndef TAVDV_ENGINE_DV_DIF_H_
#define TAVDV_ENGINE_DV_DIF_H_

#include <cstdint>

namespace dvdif {

constexpr uint32_t kBlockSize = 80;
constexpr uint32_t kBlocksPerSequence = 150;
constexpr uint32_t kSequenceSize = kBlockSize * kBlocksPerSequence;  // 12000
constexpr uint32_t kSequences525 = 10;
constexpr uint32_t kSequences625 = 12;
constexpr uint32_t kAudioBlocksPerSequence = 9;
constexpr uint32_t kVideoBlocksPerSequence = 135;
constexpr uint32_t kAudioDataOffset = 8;  // 3 ID bytes, a 5-byte AAUX pack, then 72 data bytes
constexpr uint32_t kAudioDataSize = 72;

// Section types (bits 7..5 of ID byte 0).
enum SectionType : uint8_t {
  kHeader = 0,
  kSubcode = 1,
  kVaux = 2,
  kAudio = 3,
  kVideo = 4,
};

inline uint32_t Sequences(bool is625) { return is625 ? kSequences625 : kSequences525; }
inline uint32_t FrameSize(bool is625) { return Sequences(is625) * kSequenceSize; }

// The members of the DV family (SMPTE 314M, SMPTE 370M). A frame of the wider kinds is two or
// four DIF channels one after the other, each laid out as a 25 Mb/s frame of the same system:
// 50 Mb/s 4:2:2 (two channels), 100 Mb/s 1080-line (four) and 720-line (two) pictures.
enum class Family : uint8_t { kDv25 = 0, kDv50 = 1, kHd1080 = 2, kHd720 = 3 };

struct System {
  bool is625;  // the header's DSF bit: 50 Hz (625/50, 1080/50i, 720/50p) rather than 60
  Family family;
};

constexpr System kSystem525{false, Family::kDv25};
constexpr System kSystem625{true, Family::kDv25};
inline System Dv25(bool is625) { return System{is625, Family::kDv25}; }

inline uint32_t Channels(System s) {
  return s.family == Family::kHd1080 ? 4u : s.family == Family::kDv25 ? 1u : 2u;
}
inline uint32_t ChannelSize(System s) { return FrameSize(s.is625); }
inline uint32_t Sequences(System s) { return Channels(s) * Sequences(s.is625); }
inline uint32_t FrameSize(System s) { return Sequences(s) * kSequenceSize; }
constexpr uint32_t kMaxFrameSize = 4 * kSequences625 * kSequenceSize;  // 576000

// The word that names a system to the engine's callers (its stream parameter `is625` and the
// is625 arguments that come back): bit 0 the DSF bit, bits 4..5 the family, so that the words
// of 25 Mb/s frames are 0 and 1 as ever.
inline uint32_t WordOf(System s) {
  return (s.is625 ? 1u : 0u) | static_cast<uint32_t>(s.family) << 4;
}
inline System SystemOfWord(uint32_t word) {
  return System{(word & 1u) != 0, static_cast<Family>((word >> 4) & 3u)};
}
inline bool operator==(System a, System b) { return a.is625 == b.is625 && a.family == b.family; }
inline bool operator!=(System a, System b) { return !(a == b); }

// Block positions inside a sequence: H0, SC0, SC1, VA0..VA2, then nine groups of one audio
// block followed by fifteen video blocks.
inline uint32_t HeaderBlockIndex() { return 0; }
inline uint32_t SubcodeBlockIndex(uint32_t n) { return 1 + n; }                     // n = 0, 1
inline uint32_t VauxBlockIndex(uint32_t n) { return 3 + n; }                        // n = 0..2
inline uint32_t AudioBlockIndex(uint32_t n) { return 6 + n * 16; }                  // n = 0..8
inline uint32_t VideoBlockIndex(uint32_t n) { return 7 + (n / 15) * 16 + n % 15; }  // n = 0..134

inline const uint8_t* Block(const uint8_t* frame, uint32_t sequence, uint32_t index) {
  return frame + sequence * kSequenceSize + index * kBlockSize;
}

inline uint8_t SectionOf(const uint8_t* block) { return block[0] >> 5; }
inline uint8_t SequenceOf(const uint8_t* block) { return block[1] >> 4; }
// The DIF channel of a block (FSC, ID byte 1 bit 3, and FSP, bit 2, which is 0 in channels 2
// and 3 of a 1080-line frame).
inline uint32_t ChannelOf(const uint8_t* block) {
  return ((block[1] >> 3) & 1u) + ((block[1] & 0x04) != 0 ? 0u : 2u);
}
inline uint8_t BlockNumberOf(const uint8_t* block) { return block[2]; }
// DSF bit of the header block: 0 = 525/60 (10 sequences), 1 = 625/50 (12 sequences).
inline bool HeaderSays625(const uint8_t* frame) { return (frame[3] & 0x80) != 0; }

}  // namespace dvdif

#endif  // TAVDV_ENGINE_DV_DIF_H_
