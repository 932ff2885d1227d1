// Block states of a frame: the place of each block in its sequence, its ID, the status of
// video blocks, the sync block numbers of the subcode, the packs of VAUX and the audio error
// codes, sample by sample through the shuffle.
#include <cstring>

#include "engine/dv_aaux.h"
#include "engine/dv_audio_tables.h"
#include "engine/dv_dif.h"
#include "platform/tav_dv_blocks.h"

namespace {

constexpr uint32_t kSyncBlocks = 6;     // per subcode block
constexpr uint32_t kSyncBlockSize = 8;  // 2 ID bytes, 1 reserved byte, one pack
constexpr uint32_t kVauxPacks = 15;
constexpr uint32_t kPackSize = 5;

bool HasId(const uint8_t* block, uint8_t section, uint32_t number) {
  return dvdif::SectionOf(block) == section && dvdif::BlockNumberOf(block) == number;
}

// A sync block whose ID carries its number (0..11 over the two blocks of a sequence; some
// writers number each block's six from 0) was read; a dropout leaves 0xFF there.
uint8_t ReadableSyncBlocks(const uint8_t* block) {
  uint8_t readable = 0;
  for (uint32_t k = 0; k < kSyncBlocks; ++k) {
    const uint32_t number = block[3 + k * kSyncBlockSize + 1] & 0xF;
    readable += number < 2 * kSyncBlocks && number % kSyncBlocks == k;
  }
  return readable;
}

uint8_t VauxPacks(const uint8_t* block) {
  uint8_t packs = 0;
  for (uint32_t p = 0; p < kVauxPacks; ++p) packs += block[3 + p * kPackSize] != 0xFF;
  return packs;
}

TavDvBlockState State(uint8_t kind, bool idOk, bool intact, uint8_t packs) {
  TavDvBlockState state;
  state.kind = kind;
  state.idOk = idOk ? 1 : 0;
  state.intact = intact ? 1 : 0;
  state.packs = packs;
  return state;
}

// The 150 blocks of one sequence, place by place in its fixed layout.
void ReadSequence(const uint8_t* sequence, TavDvBlockState* states) {
  const bool header = HasId(sequence, dvdif::kHeader, 0);
  states[0] = State(kTavBlockHeader, header, header, 0);
  for (uint32_t n = 0; n < 2; ++n) {
    const uint32_t at = dvdif::SubcodeBlockIndex(n);
    const uint8_t* block = sequence + at * dvdif::kBlockSize;
    const bool id = HasId(block, dvdif::kSubcode, n);
    const uint8_t readable = ReadableSyncBlocks(block);
    states[at] = State(kTavBlockSubcode, id, id && readable == kSyncBlocks, readable);
  }
  for (uint32_t n = 0; n < 3; ++n) {
    const uint32_t at = dvdif::VauxBlockIndex(n);
    const uint8_t* block = sequence + at * dvdif::kBlockSize;
    const bool id = HasId(block, dvdif::kVaux, n);
    states[at] = State(kTavBlockVaux, id, id, VauxPacks(block));
  }
  for (uint32_t g = 0; g < dvdif::kAudioBlocksPerSequence; ++g) {
    const uint32_t at = dvdif::AudioBlockIndex(g);
    const uint8_t* block = sequence + at * dvdif::kBlockSize;
    const bool id = HasId(block, dvdif::kAudio, g);
    // Error codes are looked for per sample afterwards.
    states[at] = State(kTavBlockAudio, id, id, 0);
    for (uint32_t v = 0; v < 15; ++v) {
      const uint8_t* video = block + (1 + v) * dvdif::kBlockSize;
      const bool videoId = HasId(video, dvdif::kVideo, g * 15 + v);
      states[at + 1 + v] = State(kTavBlockVideo, videoId, videoId && (video[3] >> 4) == 0, 0);
    }
  }
}

uint32_t AudioStateIndex(uint32_t sequenceTimesNine) {
  return sequenceTimesNine / dvdif::kAudioBlocksPerSequence * dvdif::kBlocksPerSequence +
         dvdif::AudioBlockIndex(sequenceTimesNine % dvdif::kAudioBlocksPerSequence);
}

// Whether a byte group of the block's data could be an error code, in either quantisation: the
// quick test that spares blocks of sound audio the walk through the shuffle.
bool MayHoldErrorCode(const uint8_t* data) {
  if (std::memchr(data, 0x80, dvdif::kAudioDataSize) == nullptr) return false;
  bool found = false;
  for (uint32_t i = 0; i < dvdif::kAudioDataSize; i += 2) {
    found |= data[i] == 0x80 && data[i + 1] == 0x00;
  }
  for (uint32_t i = 0; i < dvdif::kAudioDataSize; i += 3) {
    found |= (data[i] == 0x80 && (data[i + 2] >> 4) == 0) ||
             (data[i + 1] == 0x80 && (data[i + 2] & 0xF) == 0);
  }
  return found;
}

bool IsErrorSample(const uint8_t* p, bool twelveBit) {
  if (!twelveBit) return (static_cast<uint32_t>(p[0]) << 8 | p[1]) == dvaudio::kError16;
  const uint32_t a = static_cast<uint32_t>(p[0]) << 4 | p[2] >> 4;
  const uint32_t b = static_cast<uint32_t>(p[1]) << 4 | (p[2] & 0xF);
  return a == dvaudio::kError12 || b == dvaudio::kError12;
}

// Marks the audio blocks of one half that hold an error code in a sample the frame carries.
// Without a usable source pack the count is unknown: any 16-bit error code in a block marks it.
void MarkAudioErrors(const uint8_t* frame, bool is625, uint32_t half, TavDvBlockState* states) {
  const uint32_t perHalf = dvdif::Sequences(is625) / 2;
  bool mayHold[dvdif::kSequences625 * dvdif::kAudioBlocksPerSequence] = {};
  bool any = false;
  for (uint32_t s = half * perHalf; s < (half + 1) * perHalf; ++s) {
    for (uint32_t g = 0; g < dvdif::kAudioBlocksPerSequence; ++g) {
      const uint8_t* data =
          dvdif::Block(frame, s, dvdif::AudioBlockIndex(g)) + dvdif::kAudioDataOffset;
      const uint32_t at = s * dvdif::kAudioBlocksPerSequence + g;
      mayHold[at] = MayHoldErrorCode(data);
      any |= mayHold[at];
    }
  }
  if (!any) return;
  dvaaux::SourcePack pack;
  if (!dvaaux::ReadSourcePack(frame, is625, half, &pack)) {
    for (uint32_t at = half * perHalf * dvdif::kAudioBlocksPerSequence;
         at < (half + 1) * perHalf * dvdif::kAudioBlocksPerSequence; ++at) {
      if (!mayHold[at]) continue;
      const uint8_t* data =
          frame + at / dvdif::kAudioBlocksPerSequence * dvdif::kSequenceSize +
          dvdif::AudioBlockIndex(at % dvdif::kAudioBlocksPerSequence) * dvdif::kBlockSize +
          dvdif::kAudioDataOffset;
      for (uint32_t i = 0; i < dvdif::kAudioDataSize; i += 2) {
        if (IsErrorSample(data + i, false)) states[AudioStateIndex(at)].intact = 0;
      }
    }
    return;
  }
  if (pack.audioMode == dvaaux::kNoAudioMode) return;
  const bool twelveBit = pack.quant == 1;
  const uint32_t count = dvaaux::PackSampleCount(pack, is625);
  const uint32_t* offsets = dvaudio::SampleOffsets(twelveBit, is625);
  const uint8_t* blocks = dvaudio::SampleBlocks(twelveBit, is625);
  const uint32_t halfOffset = half * dvdif::FrameSize(is625) / 2;
  const uint32_t halfBlock = half * perHalf * dvdif::kAudioBlocksPerSequence;
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t at = blocks[n] + halfBlock;
    if (mayHold[at] && IsErrorSample(frame + offsets[n] + halfOffset, twelveBit)) {
      states[AudioStateIndex(at)].intact = 0;
    }
  }
}

}  // namespace

void ReadTavDvBlockStates(const uint8_t* frame, bool is625, TavDvBlockState* states) {
  const uint32_t sequences = dvdif::Sequences(is625);
  for (uint32_t s = 0; s < sequences; ++s) {
    ReadSequence(dvdif::Block(frame, s, 0), states + s * dvdif::kBlocksPerSequence);
  }
  MarkAudioErrors(frame, is625, 0, states);
  MarkAudioErrors(frame, is625, 1, states);
}
