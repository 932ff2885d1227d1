// Finding and reading the AAUX source pack of each half of a frame.
#include "engine/dv_aaux.h"

#include <cstring>

#include "engine/dv_audio_tables.h"
#include "engine/dv_dif.h"

namespace dvaaux {

namespace {

bool IsAudioBlock(const uint8_t* block, uint32_t n) {
  return dvdif::SectionOf(block) == dvdif::kAudio && dvdif::BlockNumberOf(block) == n;
}

SourcePack Decode(const uint8_t* p) {
  SourcePack s;
  s.locked = (p[1] & 0x80) == 0;
  s.afSize = p[1] & 0x3F;
  s.channelsPerBlock = (p[2] >> 5) & 0x3;
  s.audioMode = p[2] & 0xF;
  s.says625 = (p[3] & 0x20) != 0;
  s.stype = p[3] & 0x1F;
  s.rateCode = (p[4] >> 3) & 0x7;
  s.quant = p[4] & 0x7;
  return s;
}

bool Usable(const SourcePack& s, bool is625) {
  if (s.rateCode > 2 || s.quant > 1) return false;
  return PackSampleCount(s, is625) <= dvaudio::Capacity(s.quant == 1, is625);
}

}  // namespace

uint32_t PackSampleCount(const SourcePack& pack, bool is625) {
  return dvaudio::MinimumSamples(pack.rateCode, is625) + pack.afSize;
}

bool ReadSourcePack(const uint8_t* frame, bool is625, uint32_t half, SourcePack* pack) {
  const uint32_t perHalf = dvdif::Sequences(is625) / 2;
  constexpr uint32_t kMaxCopies = dvdif::kSequences625 / 2 * dvdif::kAudioBlocksPerSequence;
  const uint8_t* copies[kMaxCopies];
  uint32_t found = 0;
  for (uint32_t s = half * perHalf; s < (half + 1) * perHalf; ++s) {
    for (uint32_t n = 0; n < dvdif::kAudioBlocksPerSequence; ++n) {
      const uint8_t* block = dvdif::Block(frame, s, dvdif::AudioBlockIndex(n));
      const uint8_t* p = block + 3;
      if (!IsAudioBlock(block, n) || p[0] != kSourcePack) continue;
      if (!Usable(Decode(p), is625)) continue;
      copies[found++] = p;
    }
  }
  if (found == 0) return false;
  uint32_t best = 0;
  uint32_t bestVotes = 0;
  for (uint32_t i = 0; i < found; ++i) {
    uint32_t votes = 0;
    for (uint32_t j = 0; j < found; ++j) votes += std::memcmp(copies[i], copies[j], 5) == 0;
    if (votes > bestVotes) {
      best = i;
      bestVotes = votes;
    }
  }
  *pack = Decode(copies[best]);
  return true;
}

}  // namespace dvaaux
