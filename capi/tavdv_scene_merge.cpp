// tavdv_merge_scenes: content cuts and recording starts as one scene list.
#include <algorithm>
#include <vector>

#include "capi/tavdv_decoder.h"
#include "interface/tavdv_tape.h"
#include "tape/scene_merge.h"

extern "C" tavdv_result tavdv_merge_scenes(const int64_t* cuts, size_t cut_count,
                                           const int64_t* recording_starts, size_t start_count,
                                           int64_t first_frame, int64_t last_frame,
                                           int64_t min_length, tavdv_scene* scenes, size_t capacity,
                                           size_t* count) {
  if (count == nullptr || (cuts == nullptr && cut_count != 0) ||
      (recording_starts == nullptr && start_count != 0) || (scenes == nullptr && capacity != 0) ||
      first_frame < 0 || last_frame < first_frame || min_length < 1) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    const std::vector<int64_t> content(cuts, cuts + cut_count);
    const std::vector<int64_t> starts(recording_starts, recording_starts + start_count);
    const std::vector<tavtape::SceneStart> merged =
        tavtape::MergeSceneStarts(content, starts, first_frame, last_frame, min_length);
    *count = merged.size();
    if (capacity < merged.size()) return TAVDV_E_BUFFER_TOO_SMALL;
    const bool rangeStarts = std::find(starts.begin(), starts.end(), first_frame) != starts.end();
    for (size_t i = 0; i < merged.size(); ++i) {
      const int64_t next = i + 1 < merged.size() ? merged[i + 1].frame : last_frame + 1;
      const bool recording = i == 0 ? rangeStarts : merged[i].recording;
      scenes[i] = {merged[i].frame, next - merged[i].frame, recording ? 1u : 0u, 0u};
    }
    return TAVDV_OK;
  });
}
