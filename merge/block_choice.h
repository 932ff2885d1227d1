// One merged frame from the copies of it that several captures hold, DIF block by DIF block.
#ifndef TAVDV_MERGE_BLOCK_CHOICE_H_
#define TAVDV_MERGE_BLOCK_CHOICE_H_

#include <cstdint>

#include "merge/pass_window.h"

namespace tavmerge {

constexpr uint32_t kMaxPasses = 16;

struct Assembly {
  uint32_t taken[kMaxPasses][kTavBlockKinds];  // blocks taken from each copy, by kind
  uint32_t intact;                             // blocks of the result read intact
  uint32_t leftDamaged;                        // places no copy had intact
};

// copies: the same frame from count (1..kMaxPasses) captures, in order of preference. Each
// block comes from the first copy that has it intact (VAUX: with the most packs any copy has);
// where none has, the version most copies agree on, or the first copy's. Every block keeps
// its place, so the frame keeps its structure. out receives copies[0]->blocks x 80 bytes.
// alikeWithFirst (may be null): per copy, bit s set where sequence s is known to hold the same
// bytes as the first copy's (set bits are trusted, clear ones compared).
void AssembleFrame(const PassFrame* const* copies, uint32_t count, uint8_t* out, Assembly* result,
                   const uint64_t* alikeWithFirst = nullptr);

}  // namespace tavmerge

#endif  // TAVDV_MERGE_BLOCK_CHOICE_H_
