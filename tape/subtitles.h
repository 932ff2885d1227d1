// Subtitles from the tape: the recording date and time, one cue a second of recording, and
// the closed captions (EIA-608 CC1, carried in the VAUX closed caption packs), as SRT.
#ifndef TAVDV_TAPE_SUBTITLES_H_
#define TAVDV_TAPE_SUBTITLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "interface/tavdv_tape.h"

namespace tavtape {

struct Cue {
  int64_t first;  // frames of the file, the cue shown from first to before end
  int64_t end;
  std::string text;
};

// rateMultiple: 1, or 2 for 720-line pictures, whose frames come at twice the rate of 25 or
// 30000/1001 a second.

// One cue for each run of frames with one recording date and time; frames without one between
// two runs (damaged packs) are shown with the run before, up to a second of them.
std::vector<Cue> DateCues(const std::vector<tavdv_tape_frame>& frames, bool is625,
                          uint32_t rateMultiple);

// The captions of channel CC1 (field 1): pop-on captions from their end-of-caption to their
// erasure, roll-up and paint-on lines from the carriage return or erasure that completes them.
std::vector<Cue> CaptionCues(const std::vector<tavdv_tape_frame>& frames);

// SRT text of cues, frames timed at 25 (625/50) or 30000/1001 frames a second, times
// rateMultiple.
std::string SrtText(const std::vector<Cue>& cues, bool is625, uint32_t rateMultiple);

}  // namespace tavtape

#endif  // TAVDV_TAPE_SUBTITLES_H_
