// One scene-detection run on the decoder.
#include "scene_run.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <tavdv/tav_raw_dv_host.h>

#include "interrupts.h"

namespace tavdv {

namespace {

// Receives the run's notifications: start and progress on the decoder's notification thread,
// errors on its worker thread, the end on its watcher thread.
using SceneSink = tav::SceneEndWaiter;

}  // namespace

const char* SceneErrorText(uint32_t kind) {
  switch (kind) {
    case TAV_SCENE_ERROR_FILE_CLOSED:
      return "the decoder's file is not open";
    case TAV_SCENE_ERROR_RESOURCES:
      return "the scan could not open the file or get its buffers";
    case TAV_SCENE_ERROR_EXCEPTION:
      return "an unexpected failure ended the run";
    default:
      return "the run failed";
  }
}

SceneRunOutcome RunSceneDetection(CTavRawDvDecode* decoder, int64_t from, int64_t to,
                                  uint32_t sensitivity, ProgressBar* bar) {
  SceneRunOutcome outcome;
  // The sink must outlive the run's end notification; should that never come, it is left
  // behind rather than freed under the decoder's threads.
  std::unique_ptr<SceneSink> owned(new SceneSink());
  SceneSink& sink = *owned;
  const StopOnInterrupt stopOnInterrupt;
  outcome.startResult = decoder->StartSceneDetect(from, to, sensitivity, &sink, 0);
  if (outcome.startResult != TAV_OK) return outcome;

  bool stopSent = false;
  // Once the worker is gone the end notification follows at once; this bounds the wait for
  // a decoder that would never send it.
  auto workerGoneSince = std::chrono::steady_clock::time_point();
  bool workerGone = false;
  while (!sink.WaitForEnd(std::chrono::milliseconds(100))) {
    if (StopRequested() && !stopSent) {
      decoder->StopSceneDetect();
      stopSent = true;
      outcome.interrupted = true;
      if (bar->Enabled()) {
        bar->SetNote("stopping...");
      } else {
        std::fprintf(stderr, "tavdv: stopping scene detection\n");
      }
    }
    bar->Update(sink.Progress());
    if (!decoder->IsSceneDetecting()) {
      const auto now = std::chrono::steady_clock::now();
      if (!workerGone) {
        workerGone = true;
        workerGoneSince = now;
      } else if (now - workerGoneSince > std::chrono::seconds(30)) {
        bar->Finish();
        static_cast<void>(owned.release());  // left behind, as said above
        return outcome;                      // endSeen stays false
      }
    }
  }
  outcome.endSeen = true;
  outcome.status = sink.Status();
  outcome.errorKind = sink.ErrorKind();
  outcome.interrupted = outcome.interrupted || StopRequested();
  if (outcome.status == TAV_SCENE_COMPLETED) bar->Update(10000, true);
  bar->Finish();
  if (outcome.status == TAV_SCENE_COMPLETED) {
    const TAV_SCENE_LIST* list = decoder->GetSceneList();
    for (size_t i = 0; i < list->scenes.size(); ++i) outcome.scenes.push_back(list->scenes[i]);
  }
  return outcome;
}

}  // namespace tavdv
