// Start and progress messages of a run, and the progress arithmetic.
#include <cstdint>
#include <new>

#include "scene/scene_run.h"

namespace tavrawdv {

// A message that cannot be queued is lost: the run goes on, and its end notification still
// comes (it is no posted message).
//
// The run goes on only once the sink has been told it began: a run short enough to end before
// the notification thread got to its start message would otherwise make a stop asked at the
// start (from the sink, or by the host at once) come too late, depending on the scheduler.
// Without memory for the event the run goes on at once, as one whose message was lost.
void PostSceneStart(CTavSceneRun* run) {
  run->startDelivered.reset(new (std::nothrow) TavEvent());
  TavEvent* delivered = run->startDelivered.get();
  if (run->notifyThread->PutThreadMsg(TAV_SCENE_NOTIFY_START, 1, nullptr, delivered) == 0 &&
      delivered != nullptr) {
    delivered->Wait();
  }
}

void PostSceneProgress(CTavSceneRun* run, uint32_t progress) {
  // The message carries the progress value in its pointer; the pointer is never dereferenced.
  void* carried = reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr)
      static_cast<uintptr_t>(progress));
  static_cast<void>(
      run->notifyThread->PutThreadMsg(TAV_SCENE_NOTIFY_PROGRESS, 1, carried, nullptr));
}

uint32_t SceneProgressOf(uint64_t done, uint64_t total) {
  if (total == 0 || done >= total) return 10000;
  if (done <= UINT64_MAX / 10000) return static_cast<uint32_t>(done * 10000 / total);
  // Counts this large cannot be multiplied; dividing the total first is exact to well within
  // one step (total / 10000 is above 10^11 here).
  const uint64_t progress = done / (total / 10000);
  return progress >= 10000 ? 9999 : static_cast<uint32_t>(progress);
}

}  // namespace tavrawdv
