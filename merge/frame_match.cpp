// Frame identity: keys first, then the intact blocks, whole sequences at a time where they
// are byte-equal.
#include "merge/frame_match.h"

#include <cstring>

namespace tavmerge {

namespace {

bool KeysDiffer(const FrameKey& a, const FrameKey& b) {
  if (a.hasTimecode && b.hasTimecode && a.timecode != b.timecode) return true;
  if (a.hasDate && b.hasDate && a.date != b.date) return true;
  if (a.hasTime && b.hasTime) {
    // The frame within the second is not always recorded.
    const bool framesKnown = (a.time & 0xFF) != 0xFF && (b.time & 0xFF) != 0xFF;
    const uint32_t mask = framesKnown ? 0xFFFFFFFFu : 0xFFFFFF00u;
    if ((a.time & mask) != (b.time & mask)) return true;
  }
  return false;
}

bool Content(const TavDvBlockState& s) {
  return s.kind == kTavBlockSubcode || s.kind == kTavBlockAudio || s.kind == kTavBlockVideo;
}

}  // namespace

Match CompareFrames(const PassFrame& a, const PassFrame& b, uint64_t* equalSequences) {
  if (equalSequences != nullptr) *equalSequences = 0;
  if (a.blocks != b.blocks || KeysDiffer(a.key, b.key)) return Match::kDifferent;
  const uint32_t sequences = a.blocks / kTavDvBlocksPerSequence;
  // Enough differing blocks to call the frames different whatever the rest holds.
  const uint32_t enough = a.blocks / 64 + 1;
  uint32_t shared = 0;
  uint32_t differing = 0;
  for (uint32_t s = 0; s < sequences && differing < enough; ++s) {
    const uint32_t first = s * kTavDvBlocksPerSequence;
    const bool equal = a.sequenceHash[s] == b.sequenceHash[s];
    for (uint32_t i = first; i < first + kTavDvBlocksPerSequence; ++i) {
      if (!Content(a.states[i]) || !a.states[i].intact || !b.states[i].intact) continue;
      ++shared;
      if (!equal && std::memcmp(a.bytes + i * kTavDvBlockSize, b.bytes + i * kTavDvBlockSize,
                                kTavDvBlockSize) != 0) {
        ++differing;
      }
    }
  }
  if (differing >= enough) return Match::kDifferent;
  if (shared >= kMinEvidence) return differing * 64 <= shared ? Match::kSame : Match::kDifferent;
  if (a.key.hasTimecode && b.key.hasTimecode) return Match::kSame;
  return Match::kUnknown;
}

}  // namespace tavmerge
