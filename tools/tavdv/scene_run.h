// One scene-detection run on the decoder: the notification sink, the wait for the end
// notification with a live progress bar, and a clean stop on Ctrl-C.
#ifndef TAVDV_TOOLS_TAVDV_SCENE_RUN_H_
#define TAVDV_TOOLS_TAVDV_SCENE_RUN_H_

#include <cstdint>
#include <vector>

#include "progress_bar.h"
#include <tavdv/tav_raw_dv_decode.h>

namespace tavdv {

struct SceneRunOutcome {
  uint32_t startResult = TAV_OK;       // StartSceneDetect's code
  uint32_t status = TAV_SCENE_FAILED;  // the end notification's status
  uint32_t errorKind = 0;              // the last NotifyError kind, 0 for none
  bool interrupted = false;            // Ctrl-C (or SIGTERM) asked the run to stop
  bool endSeen = false;                // the end notification arrived
  std::vector<int64_t> scenes;         // the list, after status TAV_SCENE_COMPLETED
};

// Runs detection over from..to at sensitivity and waits for its end notification. While it
// runs, SIGINT and SIGTERM ask the decoder to stop (StopSceneDetect) and the wait goes on
// until the end notification; their previous handlers come back afterwards.
SceneRunOutcome RunSceneDetection(CTavRawDvDecode* decoder, int64_t from, int64_t to,
                                  uint32_t sensitivity, ProgressBar* bar);

// What a NotifyError kind means.
const char* SceneErrorText(uint32_t kind);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_SCENE_RUN_H_
