// The thread bodies of a run: the worker (scan or replay) and the watcher that resumes it,
// awaits it, stops the notification thread and sends the end notification.
#include "decoder/tav_raw_dv_decode_impl.h"
#include "scene/scene_run.h"

uint32_t SceneWorkerProc(void* argument) {
  auto* run = static_cast<CTavSceneRun*>(argument);
  if (run->replay) {
    run->decoder->ReplayScenes(run);
  } else {
    run->decoder->ScanScenes(run);
  }
  return 0;
}

uint32_t SceneWatcherProc(void* argument) {
  auto* run = static_cast<CTavSceneRun*>(argument);
  return run->decoder->WatchSceneDetect(run);
}

uint32_t CTavRawDvDecodeImpl::WatchSceneDetect(CTavSceneRun* run) {
  if (runFlag.load() == 1) {
    TavResumeThread(run->worker);
    TavWaitForThread(run->worker);
  } else {
    // Stopped before it began: the worker never runs and ends when its handle is closed.
    detectStatus = TAV_SCENE_STOPPED;
  }
  run->status = detectStatus;
  TavCloseThreadHandle(run->worker);
  run->worker = nullptr;
  detectThread.store(nullptr);

  // From here a new run may start: only this run's own objects are touched, and the
  // decoder's watchThread is cleared only while it still names this watcher.
  run->notifyThread->PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr);
  run->notifyThread->WaitForThreadExit(nullptr);
  delete run->notifyThread;
  run->notifyThread = nullptr;
  TavThreadHandle self = run->watcher;
  watchThread.compare_exchange_strong(self, nullptr);

  // The decoder may be released inside this call; afterwards only the run is touched.
  run->sink->Notify(TAV_SCENE_NOTIFY_END, run->status);
  if (run->watcherFreesRun) {
    TavCloseThreadHandle(run->watcher);
    delete run;
  } else {
    run->finished.store(true, std::memory_order_release);
  }
  return 0;
}
