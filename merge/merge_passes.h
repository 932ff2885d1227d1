// Merging captures of one tape: the passes are aligned frame by frame (a frame one capture
// dropped comes from another, a frame a capture repeated is not doubled) and each merged
// frame is assembled block by block from the copies that agree on which frame it is.
#ifndef TAVDV_MERGE_MERGE_PASSES_H_
#define TAVDV_MERGE_MERGE_PASSES_H_

#include <array>
#include <cstdint>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "merge/block_choice.h"

namespace tavmerge {

struct Settings {
  // How far, in frames from where a pass stands, a frame is looked for in it.
  uint32_t searchFrames = 150;
};

struct Counts {
  int64_t frames = 0;
  int64_t damagedFrames = 0;
  int64_t errorVideoBlocks = 0;
  int64_t concealedVideoBlocks = 0;
  int64_t audioErrorSamples = 0;
  int64_t missingFrames = 0;    // merged frames the pass has no copy of
  int64_t repeatedFrames = 0;   // frames that repeat the pass's previous one, left out
  int64_t unmatchedFrames = 0;  // frames in a merged frame's place that could not be matched
                                // to its other copies, left out
};

// A merged frame that is not pass 1's frame as it was.
struct FrameSources {
  int64_t frame = 0;
  std::vector<int64_t> passFrame;  // per pass: its frame the blocks came from, or -1
  std::vector<std::array<uint32_t, kTavBlockKinds>> taken;  // per pass: blocks taken, by kind
  uint32_t leftDamaged = 0;                                 // places no copy had intact
};

struct Report {
  bool is625 = false;
  uint32_t frameBytes = 0;
  std::vector<Counts> passes;
  Counts merged;
  int64_t leftDamagedBlocks = 0;
  std::vector<FrameSources> differences;
};

class Sink {
 public:
  // One merged frame; a nonzero code stops the merge with it.
  virtual uint32_t WriteFrame(const uint8_t* frame, uint32_t bytes) = 0;
  // Progress from 0 to 10000; false stops the merge.
  virtual bool Progress(uint32_t progress) = 0;

 protected:
  ~Sink() = default;
};

// Result codes of MergePasses beside the decoders' read codes.
constexpr uint32_t kDifferentTapes = 0x10031;  // passes of different systems or tapes
constexpr uint32_t kStopped = 0x10030;         // Progress returned false

// passes: count (1..kMaxPasses) probed decoders, in order of preference.
uint32_t MergePasses(CTavRawDvDecode* const* passes, uint32_t count, const Settings& settings,
                     Sink* sink, Report* report);

}  // namespace tavmerge

#endif  // TAVDV_MERGE_MERGE_PASSES_H_
