// Sample-count figures, the audio shuffle and the 12-bit expansion, as small precomputed tables.
#include "engine/dv_audio_tables.h"

#include <array>
#include <cstddef>

#include "engine/dv_dif.h"

namespace dvaudio {

namespace {

constexpr uint32_t kRates[3] = {48000, 44100, 32000};
constexpr uint32_t kMinimum525[3] = {1580, 1452, 1053};
constexpr uint32_t kMinimum625[3] = {1896, 1742, 1264};
constexpr uint32_t kBlocksPerSequence = dvdif::kAudioBlocksPerSequence;  // 9

// The shuffle: sample n of one half lies in sequence (n/3 + 2(n%3)) mod S of the half, audio
// block 3(n%3) + (n mod 9S)/3S, at sample slot n/9S of the block's data (S = 5 or 6 sequences
// per half). The same positions serve 16-bit samples (2-byte slots) and 12-bit pairs (3-byte
// slots).
struct Position {
  uint32_t sequence;  // inside the half
  uint32_t block;     // audio block 0..8
  uint32_t slot;      // sample slot inside the block's 72 data bytes
};

Position Shuffle(uint32_t sequencesPerHalf, uint32_t n) {
  const uint32_t perSlot = kBlocksPerSequence * sequencesPerHalf;
  Position p;
  p.sequence = (n / 3 + 2 * (n % 3)) % sequencesPerHalf;
  p.block = 3 * (n % 3) + (n % perSlot) / (3 * sequencesPerHalf);
  p.slot = n / perSlot;
  return p;
}

// Offsets of every sample of half 0, per layout: [twelveBit][is625].
class OffsetTables {
 public:
  OffsetTables() {
    for (int twelve = 0; twelve < 2; ++twelve) {
      for (int pal = 0; pal < 2; ++pal) {
        const uint32_t seqs = dvdif::Sequences(pal != 0) / 2;
        const uint32_t slotBytes = twelve ? 3u : 2u;
        const uint32_t count = Capacity(twelve != 0, pal != 0);
        for (uint32_t n = 0; n < count; ++n) {
          const Position p = Shuffle(seqs, n);
          const uint32_t blockStart = p.sequence * dvdif::kSequenceSize +
                                      dvdif::AudioBlockIndex(p.block) * dvdif::kBlockSize;
          blocks_[twelve][pal][n] = static_cast<uint8_t>(p.sequence * kBlocksPerSequence + p.block);
          offsets_[twelve][pal][n] = blockStart + dvdif::kAudioDataOffset + p.slot * slotBytes;
        }
      }
    }
  }
  const uint32_t* Offsets(bool twelve, bool pal) const { return offsets_[twelve][pal]; }
  const uint8_t* Blocks(bool twelve, bool pal) const { return blocks_[twelve][pal]; }

 private:
  static constexpr uint32_t kMax = 1944;
  uint32_t offsets_[2][2][kMax] = {};
  uint8_t blocks_[2][2][kMax] = {};
};

const OffsetTables& Offsets() {
  static const OffsetTables tables;
  return tables;
}

int32_t ExpandPositive(int32_t code) {  // 0..2047
  const int32_t segment = code >> 8;
  if (segment < 2) return code;
  const int32_t shift = segment - 1;
  return (code - shift * 256) << shift;
}

std::array<int16_t, 4096> MakeExpansion() {
  std::array<int16_t, 4096> table{};
  for (int32_t code = 0; code < 4096; ++code) {
    const int32_t value = code < 2048 ? code : code - 4096;
    const int32_t expanded = value >= 0 ? ExpandPositive(value) : -1 - ExpandPositive(-1 - value);
    table[static_cast<std::size_t>(code)] = static_cast<int16_t>(expanded);
  }
  return table;
}

}  // namespace

uint32_t RateHz(uint32_t rateCode) { return rateCode < 3 ? kRates[rateCode] : 0; }

uint32_t MinimumSamples(uint32_t rateCode, bool is625) {
  if (rateCode >= 3) return 0;
  return is625 ? kMinimum625[rateCode] : kMinimum525[rateCode];
}

uint32_t NominalSamples(uint32_t rateCode, bool is625) {
  if (rateCode >= 3) return 0;
  // 625/50: rate / 25 exactly. 525/60: rate x 1001 / 30000, rounded to nearest.
  if (is625) return kRates[rateCode] / 25;
  return (kRates[rateCode] * 1001u + 15000u) / 30000u;
}

uint32_t Capacity(bool twelveBit, bool is625) {
  const uint32_t perBlock = dvdif::kAudioDataSize / (twelveBit ? 3u : 2u);
  return perBlock * kBlocksPerSequence * (dvdif::Sequences(is625) / 2);
}

uint32_t SampleOffset(bool twelveBit, bool is625, uint32_t half, uint32_t n) {
  return half * (dvdif::FrameSize(is625) / 2) + SampleOffsets(twelveBit, is625)[n];
}

uint32_t SampleBlock(bool twelveBit, bool is625, uint32_t half, uint32_t n) {
  return half * (dvdif::Sequences(is625) / 2) * kBlocksPerSequence +
         SampleBlocks(twelveBit, is625)[n];
}

const uint32_t* SampleOffsets(bool twelveBit, bool is625) {
  return Offsets().Offsets(twelveBit, is625);
}

const uint8_t* SampleBlocks(bool twelveBit, bool is625) {
  return Offsets().Blocks(twelveBit, is625);
}

const int16_t* Expansion12() {
  static const std::array<int16_t, 4096> table = MakeExpansion();
  return table.data();
}

int16_t Expand12(uint32_t code) { return Expansion12()[code & 0xFFFu]; }

}  // namespace dvaudio
