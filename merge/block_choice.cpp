// Block choice: sequences that every copy holds alike are copied whole; the others block by
// block.
#include "merge/block_choice.h"

#include <cstring>

namespace tavmerge {

namespace {

bool BlocksEqual(const PassFrame& a, const PassFrame& b, uint32_t block) {
  return std::memcmp(a.bytes + block * kTavDvBlockSize, b.bytes + block * kTavDvBlockSize,
                     kTavDvBlockSize) == 0;
}

// Where no copy is intact: the version held by the most copies (at least two), the earliest
// among equals, else the first copy's.
uint32_t Majority(const PassFrame* const* copies, uint32_t count, uint32_t block) {
  uint32_t best = 0;
  uint32_t bestVotes = 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t votes = 0;
    for (uint32_t j = 0; j < count; ++j) votes += BlocksEqual(*copies[i], *copies[j], block);
    if (votes > bestVotes) {
      best = i;
      bestVotes = votes;
    }
  }
  return best;
}

// The copy a block is taken from, and whether it is intact there.
uint32_t Choose(const PassFrame* const* copies, uint32_t count, uint32_t block, bool* intact) {
  const bool vaux = copies[0]->states[block].kind == kTavBlockVaux;
  uint32_t mostPacks = 0;
  if (vaux) {
    for (uint32_t i = 0; i < count; ++i) {
      const TavDvBlockState& s = copies[i]->states[block];
      if (s.idOk && s.packs > mostPacks) mostPacks = s.packs;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    const TavDvBlockState& s = copies[i]->states[block];
    if (s.intact && (!vaux || s.packs == mostPacks)) {
      *intact = true;
      return i;
    }
  }
  *intact = false;
  return Majority(copies, count, block);
}

// Sequences are told alike by their hashes: were two different ones ever to collide, the
// first copy's sequence, the tape's own bytes, would be taken whole, with no block mixed.
bool SequenceAlike(const PassFrame* const* copies, uint32_t count, uint32_t sequence,
                   const uint64_t* alikeWithFirst) {
  for (uint32_t i = 1; i < count; ++i) {
    if (alikeWithFirst != nullptr && (alikeWithFirst[i] >> sequence & 1u) != 0) continue;
    if (copies[0]->sequenceHash[sequence] != copies[i]->sequenceHash[sequence]) return false;
  }
  return true;
}

}  // namespace

void AssembleFrame(const PassFrame* const* copies, uint32_t count, uint8_t* out, Assembly* result,
                   const uint64_t* alikeWithFirst) {
  std::memset(result, 0, sizeof *result);
  const PassFrame& first = *copies[0];
  for (uint32_t s = 0; s < first.blocks / kTavDvBlocksPerSequence; ++s) {
    const uint32_t begin = s * kTavDvBlocksPerSequence;
    if (SequenceAlike(copies, count, s, alikeWithFirst)) {
      // Alike copies choose alike: the first one's intact blocks, the first one's elsewhere.
      std::memcpy(out + begin * kTavDvBlockSize, first.bytes + begin * kTavDvBlockSize,
                  kTavDvSequenceSize);
      for (uint32_t b = begin; b < begin + kTavDvBlocksPerSequence; ++b) {
        const TavDvBlockState& st = first.states[b];
        ++result->taken[0][st.kind];
        const bool intact = st.kind == kTavBlockVaux ? st.idOk != 0 : st.intact != 0;
        result->intact += intact;
        result->leftDamaged += !intact;
      }
      continue;
    }
    for (uint32_t b = begin; b < begin + kTavDvBlocksPerSequence; ++b) {
      bool intact = false;
      const uint32_t from = Choose(copies, count, b, &intact);
      std::memcpy(out + b * kTavDvBlockSize, copies[from]->bytes + b * kTavDvBlockSize,
                  kTavDvBlockSize);
      ++result->taken[from][first.states[b].kind];
      result->intact += intact;
      result->leftDamaged += !intact;
    }
  }
}

}  // namespace tavmerge
