// tavdv audio --exact: every sample the frames record, once and in recording order, as the
// library's exact mode gives them (ffmpeg's PCM on clean material).
#ifndef TAVDV_TOOLS_TAVDV_AUDIO_EXACT_H_
#define TAVDV_TOOLS_TAVDV_AUDIO_EXACT_H_

#include <cstdint>
#include <string>

#include "dv_session.h"

namespace tavdv {

struct ExactExport {
  // true: exact mode; false: the frame clock's positions, for a pair that only later segments
  // record (the decoder's stream list, read from the first frame, does not have it).
  bool exact = true;
  uint32_t stream = 0;
  uint32_t channels = 0;  // 0: the stream's two
  int64_t start = 0;      // exact positions
  int64_t count = -1;     // -1: to the end
  std::string path;
  bool overwrite = false;
};

// Writes the WAV; an exit code, after a message on failure.
int ExportExactAudio(const DvSession& session, const ExactExport& job);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_AUDIO_EXACT_H_
