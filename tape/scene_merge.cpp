// Merging content cuts with recording starts.
#include "tape/scene_merge.h"

#include <algorithm>

namespace tavtape {

std::vector<SceneStart> MergeSceneStarts(const std::vector<int64_t>& content,
                                         const std::vector<int64_t>& recordings, int64_t from,
                                         int64_t to, int64_t minLength) {
  std::vector<SceneStart> candidates;
  for (int64_t f : content) {
    if (f > from && f <= to) candidates.push_back({f, false});
  }
  for (int64_t f : recordings) {
    if (f > from && f <= to) candidates.push_back({f, true});
  }
  // By frame; at one frame a recording start first, so that it is the one kept.
  std::sort(candidates.begin(), candidates.end(), [](const SceneStart& a, const SceneStart& b) {
    return a.frame != b.frame ? a.frame < b.frame : a.recording > b.recording;
  });
  std::vector<SceneStart> kept = {{from, true}};
  for (const SceneStart& s : candidates) {
    if (s.frame == kept.back().frame) continue;
    if (s.recording) {
      while (kept.size() > 1 && !kept.back().recording && s.frame - kept.back().frame < minLength) {
        kept.pop_back();
      }
      kept.push_back(s);
    } else if (s.frame - kept.back().frame >= minLength) {
      kept.push_back(s);
    }
  }
  while (kept.size() > 1 && !kept.back().recording && to + 1 - kept.back().frame < minLength) {
    kept.pop_back();
  }
  return kept;
}

}  // namespace tavtape
