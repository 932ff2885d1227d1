// What the metadata of a run of frames says together: where recordings start and why, the
// flags of each frame, the recordings and the damage summary.
#ifndef TAVDV_TAPE_TAPE_ANALYSIS_H_
#define TAVDV_TAPE_TAPE_ANALYSIS_H_

#include <cstdint>
#include <vector>

#include "interface/tavdv_tape.h"

namespace tavtape {

struct TapeAnalysis {
  std::vector<tavdv_recording> recordings;  // at least one for frames
  tavdv_tape_summary summary = {};
};

// Sets every frame's flags and break_reasons and fills *out. is625: the file's system;
// framesPerLabel: the frames that carry each timecode label, 2 for 720-line pictures (their
// timecode counts frame pairs at 30 or 25 labels a second), else 1.
void Analyse(bool is625, uint32_t framesPerLabel, std::vector<tavdv_tape_frame>* frames,
             TapeAnalysis* out);

}  // namespace tavtape

#endif  // TAVDV_TAPE_TAPE_ANALYSIS_H_
