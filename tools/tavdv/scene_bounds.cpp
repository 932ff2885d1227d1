// Scene starts from the library, and the scene run with the tool's progress and errors.
#include "scene_bounds.h"

#include <string>

#include "messages.h"
#include "progress_bar.h"
#include "scene_run.h"
#include <tavdv/tavdv_tape.h>

namespace tavdv {

std::vector<SceneStart> MergeSceneStarts(const std::vector<int64_t>& content,
                                         const std::vector<int64_t>& recordings, int64_t from,
                                         int64_t to, int64_t minLength) {
  size_t count = 0;
  std::vector<tavdv_scene> scenes(content.size() + recordings.size() + 1);
  const tavdv_result rc =
      tavdv_merge_scenes(content.data(), content.size(), recordings.data(), recordings.size(), from,
                         to, minLength, scenes.data(), scenes.size(), &count);
  std::vector<SceneStart> starts;
  if (rc != TAVDV_OK) return {{from, true}};  // only for arguments the callers never give
  for (size_t i = 0; i < count; ++i) {
    starts.push_back({scenes[i].first_frame, i == 0 || scenes[i].recording_start != 0});
  }
  return starts;
}

int DetectContentScenes(CTavRawDvDecode* decoder, int64_t from, int64_t to, uint32_t sensitivity,
                        std::vector<int64_t>* starts, bool showProgress) {
  ProgressBar bar(showProgress && StderrIsTerminal(), to - from + 1);
  const SceneRunOutcome outcome = RunSceneDetection(decoder, from, to, sensitivity, &bar);
  if (outcome.startResult != TAV_OK) {
    return FailWithResult("cannot start scene detection", outcome.startResult);
  }
  if (!outcome.endSeen) {
    PrintError("scene detection ended without its end notification");
    return kExitFailure;
  }
  if (outcome.status == TAV_SCENE_STOPPED ||
      (outcome.interrupted && outcome.status != TAV_SCENE_COMPLETED)) {
    PrintError("scene detection stopped" + std::string(outcome.interrupted ? " by Ctrl-C" : "") +
               "; no scene list");
    return outcome.interrupted ? kExitInterrupted : kExitFailure;
  }
  if (outcome.status != TAV_SCENE_COMPLETED) {
    PrintError("scene detection failed: " + std::string(SceneErrorText(outcome.errorKind)) +
               " (error kind " + std::to_string(outcome.errorKind) + ", status " +
               std::to_string(outcome.status) + ")");
    return kExitFailure;
  }
  *starts = outcome.scenes;
  return kExitOk;
}

}  // namespace tavdv
