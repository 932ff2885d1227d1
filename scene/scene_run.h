// One scene-detection run: its worker, watcher and notification thread, its sink and its
// completion status. Each run owns these, so a run that is finishing (its watcher stopping
// the notification thread and sending the end notification) never shares them with a run that
// starts in the meantime.
//
// Two holders share a run once it has started: the decoder's list of runs and the run's
// watcher. Each lets go of it with ReleaseSceneRun; the last one frees it. The decoder lets go
// after joining the watcher, or, when it is released on one of the run's own threads (from
// inside a sink call), without joining: the watcher then frees the run as it ends.
#ifndef TAVDV_SCENE_SCENE_RUN_H_
#define TAVDV_SCENE_SCENE_RUN_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_file.h"
#include "platform/tav_frame_index.h"
#include "platform/tav_msg_thread.h"
#include "platform/tav_signal.h"
#include "platform/tav_thread.h"

class CTavRawDvDecodeImpl;

struct CTavSceneRun {
  CTavSceneRun() = default;
  CTavSceneRun(const CTavSceneRun&) = delete;
  CTavSceneRun& operator=(const CTavSceneRun&) = delete;
  ~CTavSceneRun() {
    if (scanFile != nullptr) scanFile->Release();
  }

  // Null once the decoder has been released from inside NotifyError on the worker: from then
  // on neither the worker nor the watcher touches it. Written on the worker, read by the
  // watcher after the worker has ended.
  CTavRawDvDecodeImpl* decoder = nullptr;
  ITavSceneChangeNotify* sink = nullptr;  // the host's, not owned
  // Ended by the watcher before the end notification; the object goes with the run, so that
  // no other notification thread can take its address while the run is listed (the address
  // is the run's notifierIdentity).
  std::unique_ptr<CTavSceneChgNotifyMsgThread> notifyThread;
  TavThreadHandle worker = nullptr;   // closed by the watcher
  TavThreadHandle watcher = nullptr;  // closed by whoever frees the run
  bool replay = false;                // the worker replays lastScan instead of scanning
  // Taken on the host's thread at the start, so that the worker never reads what the host
  // may change while it runs (a probe, CloseFile).
  uint32_t frameSize = 0;
  std::shared_ptr<const CTavFrameIndex> frameIndex;  // null: frames of frameSize from byte 0
  uint32_t system = 0;  // the engine's system word for CompareFrames (25 Mb/s: 0 or 1)
  bool fileOpened = false;
  // The scan's own reader on the decoder's open file (null for a replay, or when none could
  // be made); the scan takes it, else the run releases it.
  CTavFile* scanFile = nullptr;
  uint32_t status = TAV_SCENE_STOPPED;  // what the end notification carries
  // Identity of the notification thread object, for comparisons only (never dereferenced).
  const void* notifierIdentity = nullptr;
  // Set by the watcher after its last access to the decoder.
  TavSignal watcherLeftDecoder;
  // Made by the worker before it posts the start message (so a failed start allocates nothing
  // more); set once that message has been delivered, or by a release from inside its delivery,
  // which waits for the worker. The worker reads no frame before.
  std::unique_ptr<TavEvent> startDelivered;
  // The holders: the decoder's list and the watcher.
  std::atomic<int> holders{2};
  CTavSceneRun* next = nullptr;  // the decoder's list of runs not yet reaped
};

namespace tavrawdv {

// One holder lets go of the run; the last frees it and closes the watcher's handle.
void ReleaseSceneRun(CTavSceneRun* run);
// True once the watcher has let go of the run: only the decoder's list still holds it.
bool SceneRunEnded(const CTavSceneRun* run);

// Posts a start or progress message to the run's notification thread.
void PostSceneStart(CTavSceneRun* run);
void PostSceneProgress(CTavSceneRun* run, uint32_t progress);

// Progress in 1/10000: done x 10000 / total for 0 <= done <= total, total > 0, without
// overflow for any 64-bit count; 10000 when total is 0.
uint32_t SceneProgressOf(uint64_t done, uint64_t total);

// Thread bodies (scene/scene_threads.cpp).
uint32_t SceneWorkerProc(void* run);
uint32_t SceneWatcherProc(void* run);
// True when called on the worker thread of the run.
bool IsSceneWorkerOf(const CTavSceneRun* run);

}  // namespace tavrawdv

#endif  // TAVDV_SCENE_SCENE_RUN_H_
