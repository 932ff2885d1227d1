// Scene boundaries that know the tape: content cuts merged with the starts of recordings, and
// scenes shorter than asked folded into their neighbours.
#ifndef TAVDV_TAPE_SCENE_MERGE_H_
#define TAVDV_TAPE_SCENE_MERGE_H_

#include <cstdint>
#include <vector>

namespace tavtape {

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

}  // namespace tavtape

#endif  // TAVDV_TAPE_SCENE_MERGE_H_
