// The four scene-detection operations of the interface, and the release of a decoder whose
// runs still have threads.
#include <memory>
#include <new>
#include <utility>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "scene/scene_run.h"

namespace {

// Ends and destroys a notification thread that no run owns (left from a failed start). The
// quit message is queued behind everything else, and the wait's exit code is always 0.
void EndNotifyThread(CTavSceneChgNotifyMsgThread*& thread) {
  if (thread == nullptr) return;
  static_cast<void>(thread->PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr));
  static_cast<void>(thread->WaitForThreadExit(nullptr));
  delete thread;
  thread = nullptr;
}

// The decoder's part in a run that its watcher has finished or is finishing: it joins the
// watcher, then lets go of the run.
void ReapRun(CTavSceneRun* run) {
  TavWaitForThread(run->watcher);
  tavrawdv::ReleaseSceneRun(run);
}

// A run that has not started yet: its notification thread is handed back to the decoder,
// which ends it on the next start or at its destruction.
uint32_t AbandonStart(std::unique_ptr<CTavSceneRun> run,
                      CTavSceneChgNotifyMsgThread** leftNotifyThread) {
  *leftNotifyThread = run->notifyThread.release();
  return TAV_E_THREAD;
}

}  // namespace

uint32_t CTavRawDvDecodeImpl::StartSceneDetect(int64_t startFrame, int64_t endFrame,
                                               uint32_t sensitivity, ITavSceneChangeNotify* sink,
                                               int priority) {
  if (detectThread.load() != nullptr) return TAV_E_DETECT_RUNNING;
  if (sink == nullptr) return TAV_E_NO_SINK;

  // Runs whose watcher has sent its end notification and let go of the run are freed here; a
  // watcher still inside its sink keeps its run listed.
  for (CTavSceneRun** link = &sceneRuns; *link != nullptr;) {
    CTavSceneRun* run = *link;
    if (tavrawdv::SceneRunEnded(run)) {
      *link = run->next;
      ReapRun(run);
    } else {
      link = &run->next;
    }
  }

  // The range is held to the frames of the probed file: frames past its end would only be
  // read and fail for as long as the range lasts (for ever, near the largest frame numbers).
  // The record, and so a later replay's test, holds the range as scanned.
  if (frameSize != 0) {  // probed (a file shorter than a frame holds none)
    if (startFrame < 0) startFrame = 0;
    if (endFrame > frameCount - 1) endFrame = frameCount - 1;
  }
  sceneResult.startFrame = startFrame;
  sceneResult.endFrame = endFrame;
  sceneResult.sensitivity = sensitivity;
  runFlag.store(1);
  notifySink = sink;
  sceneResult.scenes.count = 0;

  EndNotifyThread(notifyThread);

  // Until its watcher runs, the run is the start-up's alone: every failure below frees it.
  std::unique_ptr<CTavSceneRun> run(new (std::nothrow) CTavSceneRun());
  if (run == nullptr) return TAV_E_MEMORY;
  run->decoder = this;
  run->sink = sink;
  run->frameSize = frameSize;
  run->frameIndex = frameIndex;
  // 25 Mb/s material is named 0 or 1 as it always was; the wider kinds by their whole word.
  const auto word = static_cast<uint32_t>(is625);
  run->system = DvSystemKind(word) != 0 ? word : word != 0 ? 1u : 0u;
  run->fileOpened = file != nullptr && file->IsFileOpened();
  run->notifyThread.reset(new (std::nothrow) CTavSceneChgNotifyMsgThread(sink));
  if (run->notifyThread == nullptr) return TAV_E_MEMORY;
  run->notifierIdentity = run->notifyThread.get();
  if (run->notifyThread->CreateThread(COINIT_APARTMENTTHREADED) == 0) return TAV_E_THREAD;

  run->replay = startFrame >= lastScan.startFrame && endFrame <= lastScan.endFrame &&
                sensitivity == lastScan.sensitivity;

  run->worker = TavCreateThread(&tavrawdv::SceneWorkerProc, run.get(), true);
  if (run->worker == nullptr) return AbandonStart(std::move(run), &notifyThread);
  detectThread.store(run->worker);
  TavSetThreadPriority(run->worker, priority);

  // The watcher is released only once its handle is stored, so that it may read it.
  run->watcher = TavCreateThread(&tavrawdv::SceneWatcherProc, run.get(), true);
  if (run->watcher == nullptr) {
    TavTerminateThread(run->worker, 0xFFFFFFFFu);
    TavCloseThreadHandle(run->worker);
    detectThread.store(nullptr);
    return AbandonStart(std::move(run), &notifyThread);
  }
  watchThread.store(run->watcher);
  // The scan reads the very file the decoder has open, not whatever its name may lead to by
  // the time the worker runs. Without a reader of its own it fails as a scan whose file
  // cannot be opened.
  if (!run->replay && run->fileOpened) run->scanFile = file->OpenDuplicate(kTavFileRead);
  // From here the decoder's list and the watcher hold the run.
  run->next = sceneRuns;
  sceneRuns = run.release();
  TavResumeThread(sceneRuns->watcher);
  return TAV_OK;
}

uint32_t CTavRawDvDecodeImpl::StopSceneDetect() {
  runFlag.store(0);
  return TAV_OK;
}

bool CTavRawDvDecodeImpl::IsSceneDetecting() { return detectThread.load() != nullptr; }

TAV_SCENE_LIST* CTavRawDvDecodeImpl::GetSceneList() { return &sceneResult; }

void CTavRawDvDecodeImpl::StopAndAwaitSceneDetect() {
  runFlag.store(0);
  CTavSceneRun* run = sceneRuns;
  sceneRuns = nullptr;
  while (run != nullptr) {
    CTavSceneRun* next = run->next;
    if (TavIsCurrentThread(run->watcher)) {
      // Released from inside this run's end notification: its worker and notification thread
      // are gone already, and its watcher frees the run once the sink returns.
      tavrawdv::ReleaseSceneRun(run);
    } else if (tavrawdv::IsSceneWorkerOf(run)) {
      // Released from inside NotifyError: the worker returns without touching the decoder,
      // and its watcher, which waits for it, ends the run without touching it either.
      run->decoder = nullptr;
      tavrawdv::ReleaseSceneRun(run);
    } else if (TavMsgThread::Current() == run->notifierIdentity) {
      // Released from inside a start or progress notification: the watcher waits for this
      // thread, so only its last access to the decoder is awaited here. A worker waiting for
      // the start notification to return goes on (and finds the run stopped).
      if (run->startDelivered != nullptr) run->startDelivered->Set();
      run->watcherLeftDecoder.Wait();
      tavrawdv::ReleaseSceneRun(run);
    } else {
      ReapRun(run);  // the watcher stops, awaits and notifies, then ends
    }
    run = next;
  }
  EndNotifyThread(notifyThread);
}
