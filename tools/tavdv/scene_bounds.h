// Scene boundaries that know the tape: the library's content cuts merged with the starts of
// recordings, and scenes shorter than asked folded into their neighbours.
#ifndef TAVDV_TOOLS_TAVDV_SCENE_BOUNDS_H_
#define TAVDV_TOOLS_TAVDV_SCENE_BOUNDS_H_

#include <cstdint>
#include <vector>

#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

struct SceneStart {
  int64_t frame;
  bool recording;  // a recording starts here (or the range does): never merged away
};

// The scene starts of from..to: from itself, then every content cut and recording start
// inside the range, in order. A content cut that would leave a scene shorter than minLength
// frames (before it, or before the next recording start or the end of the range) is dropped;
// recording starts always stay.
std::vector<SceneStart> MergeSceneStarts(const std::vector<int64_t>& content,
                                         const std::vector<int64_t>& recordings, int64_t from,
                                         int64_t to, int64_t minLength);

// Runs the library's scene detection over from..to with a progress bar on a terminal, and
// reports its failures on standard error. Returns kExitOk with *starts set, else the exit code.
int DetectContentScenes(CTavRawDvDecode* decoder, int64_t from, int64_t to, uint32_t sensitivity,
                        std::vector<int64_t>* starts, bool showProgress = true);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_SCENE_BOUNDS_H_
