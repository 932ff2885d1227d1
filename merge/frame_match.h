// Whether two frames of two captures are the same frame of the tape.
#ifndef TAVDV_MERGE_FRAME_MATCH_H_
#define TAVDV_MERGE_FRAME_MATCH_H_

#include "merge/pass_window.h"

namespace tavmerge {

enum class Match { kSame, kDifferent, kUnknown };

// Fewest intact subcode, audio and video blocks the two frames must share for their contents
// to decide.
constexpr uint32_t kMinEvidence = 16;

// A frame that can be recognised: by a plausible timecode, or by enough intact content.
inline bool Identifiable(const PassFrame& f) {
  return f.key.hasTimecode || f.evidence >= kMinEvidence;
}

// Different timecodes, dates or times (where both frames have them) make different frames.
// Otherwise the blocks both read intact decide: the same frame read twice gives the same
// bytes in every block read without error, while neighbouring frames differ at least in
// their audio or subcode, so more than one in 64 of them differing makes different frames.
// With too few such blocks, equal timecodes make the same frame, and without them it is
// unknown.
// equalSequences (may be null) gets bit s set for each DIF sequence s whose bytes are the same
// in both; complete when the result is kSame.
Match CompareFrames(const PassFrame& a, const PassFrame& b, uint64_t* equalSequences = nullptr);

}  // namespace tavmerge

#endif  // TAVDV_MERGE_FRAME_MATCH_H_
