// The scene change scan: every frame of the range is read once through a file object of the
// scan's own and compared with the frame before it; a frame is listed as a scene start when
// its difference rises above twice the difference of the step before, above the sensitivity's
// level, and out of the run of differences around it (scene/scene_cut_rule.h).
#include <new>
#include <utility>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "scene/scene_cut_rule.h"
#include "scene/scene_list.h"
#include "scene/scene_run.h"

namespace {

enum class ScanOutcome { kCompleted, kStopped, kFailed };

// Frame start + k; wraps instead of overflowing for wild request values (such frames are not
// in any file, so their reads fail).
int64_t FrameAt(int64_t start, uint64_t k) {
  return static_cast<int64_t>(static_cast<uint64_t>(start) + k);
}

class SceneScan {
 public:
  SceneScan(CTavRawDvDecodeImpl* decoder, CTavSceneRun* run)
      : decoder_(decoder),
        run_(run),
        sink_(run->sink),
        start_(decoder->sceneResult.startFrame),
        end_(decoder->sceneResult.endFrame),
        sensitivity_(decoder->sceneResult.sensitivity),
        rule_(sensitivity_),
        frameSize_(run->frameSize) {}

  ~SceneScan() { ReleaseFile(); }
  SceneScan(const SceneScan&) = delete;
  SceneScan& operator=(const SceneScan&) = delete;

  ScanOutcome Steps();
  ScanOutcome Fail(uint32_t errorKind) {
    static_cast<void>(sink_->NotifyError(errorKind));  // its answer is not used
    return ScanOutcome::kFailed;
  }
  void ReleaseFile() {
    if (file_ != nullptr) file_->Release();
    file_ = nullptr;
  }

  tav::vector<int64_t>& list() { return list_; }

 private:
  // The three frame buffers of the comparison window.
  struct Window {
    uint8_t* first = nullptr;
    uint8_t* earlier = nullptr;
    uint8_t* later = nullptr;
  };
  // From the first step to the end of the range.
  ScanOutcome Walk(Window window);

  bool Read(int64_t frame, uint8_t* buffer) {
    // A frame whose byte position cannot be formed lies in no file.
    if (frame < 0 || frame > INT64_MAX / static_cast<int64_t>(frameSize_)) return false;
    int64_t position =
        static_cast<int64_t>(static_cast<uint64_t>(frame) * static_cast<uint64_t>(frameSize_));
    if (run_->frameIndex != nullptr) {
      TavFrameSpan span;
      // A frame of the other system cannot be compared with this system's frames.
      if (!run_->frameIndex->Locate(frame, frameSize_, &span) || span.size != frameSize_) {
        return false;
      }
      position = span.offset;
    }
    uint32_t bytesRead = 0;
    return file_->Read(buffer, frameSize_, &bytesRead, nullptr, kTavFileOriginBegin, position) == 0;
  }
  uint32_t Compare(const uint8_t* earlier, const uint8_t* later) {
    uint32_t difference = 0;  // stays 0 if the engine stores none
    // A frame the engine cannot compare (not DV) counts as no difference: the code adds
    // nothing to the difference, which the engine then sets to 0.
    static_cast<void>(decoder_->engine->CompareFrames(run_->system, earlier, later, &difference));
    return difference;
  }
  // Lists the frames whose decision has come due (all of them at the end of the range).
  bool ListDue(bool end) {
    uint64_t k = 0;
    bool starts = false;
    while (rule_.Next(end, &k, &starts)) {
      if (starts && k <= lastListable_ && !list_.Append(FrameAt(start_, k))) return false;
    }
    return true;
  }

  CTavRawDvDecodeImpl* decoder_;
  CTavSceneRun* run_;
  ITavSceneChangeNotify* sink_;
  const int64_t start_;
  const int64_t end_;
  const uint32_t sensitivity_;
  tavrawdv::SceneCutRule rule_;
  uint64_t lastListable_ = 0;  // frames start + 2 .. start + lastListable_ can be listed
  const uint32_t frameSize_;
  tav::vector<int64_t> list_;
  CTavFile* file_ = nullptr;
  TavMemory firstMemory_;
  TavMemory earlierMemory_;
  TavMemory laterMemory_;
};

ScanOutcome SceneScan::Steps() {
  if (!run_->fileOpened) {
    return Fail(TAV_SCENE_ERROR_FILE_CLOSED);
  }
  tavrawdv::PostSceneStart(run_);

  file_ = run_->scanFile;
  run_->scanFile = nullptr;
  if (file_ == nullptr) return Fail(TAV_SCENE_ERROR_RESOURCES);

  // Sensitivity 0 compares nothing: the range is one scene, and done at once.
  if (sensitivity_ == 0) {
    if (!list_.Append(start_)) return Fail(TAV_SCENE_ERROR_EXCEPTION);
    tavrawdv::PostSceneProgress(run_, 10000);
    return ScanOutcome::kCompleted;
  }

  // A stream that was never probed has no frame size: there is nothing to read frames into.
  if (frameSize_ == 0) return Fail(TAV_SCENE_ERROR_RESOURCES);
  Window window;
  if (!firstMemory_.Initialize(&window.first, frameSize_, 16) ||
      !earlierMemory_.Initialize(&window.earlier, frameSize_, 16) ||
      !laterMemory_.Initialize(&window.later, frameSize_, 16)) {
    return Fail(TAV_SCENE_ERROR_RESOURCES);
  }

  if (!list_.Append(start_)) return Fail(TAV_SCENE_ERROR_EXCEPTION);
  return Walk(window);
}

ScanOutcome SceneScan::Walk(Window window) {
  // The range as unsigned counts, so that inverted and huge ranges cannot overflow: span is
  // the number of frames after startFrame that lie in the range.
  const bool ordered = end_ >= start_;
  const uint64_t span = ordered ? static_cast<uint64_t>(end_) - static_cast<uint64_t>(start_) : 0;
  const uint64_t frameCount = span == UINT64_MAX ? UINT64_MAX : span + 1;
  uint8_t* const first = window.first;
  uint8_t* earlier = window.earlier;
  uint8_t* later = window.later;

  // First step: frames start, start + 1 and start + 2, whatever the range. A frame that
  // cannot be read takes a copy of the one before it (the first one is zero-filled).
  if (!Read(start_, first)) firstMemory_.Clear();
  if (!Read(FrameAt(start_, 1), earlier)) TavMemory::Copy(earlier, frameSize_, first, frameSize_);
  if (!Read(FrameAt(start_, 2), later)) TavMemory::Copy(later, frameSize_, earlier, frameSize_);
  const bool thirdInRange = ordered && span >= 2;
  lastListable_ = thirdInRange ? span : 0;
  rule_.Add(Compare(first, earlier));
  rule_.Add(Compare(earlier, later));
  // The first step stands where frame start + 2 is done; a range of fewer than three frames
  // (or an inverted one) is done altogether.
  uint32_t lastProgress = thirdInRange ? tavrawdv::SceneProgressOf(2, frameCount) : 10000;
  tavrawdv::PostSceneProgress(run_, lastProgress);

  for (uint64_t k = 3; ordered && k <= span && decoder_->runFlag.load() != 0; ++k) {
    // The window moves by exchanging the buffers: the earlier one now holds frame n - 1.
    std::swap(earlier, later);
    const int64_t n = FrameAt(start_, k);
    if (!Read(n, later)) TavMemory::Copy(later, frameSize_, earlier, frameSize_);
    rule_.Add(Compare(earlier, later));
    if (!ListDue(false)) return Fail(TAV_SCENE_ERROR_EXCEPTION);
    const uint32_t progress = tavrawdv::SceneProgressOf(k, frameCount);
    if (progress > lastProgress) {
      tavrawdv::PostSceneProgress(run_, progress);
      lastProgress = progress;
    }
  }
  if (decoder_->runFlag.load() != 1) return ScanOutcome::kStopped;
  // The last frames are decided with the run that there is after them.
  if (!ListDue(true)) return Fail(TAV_SCENE_ERROR_EXCEPTION);
  return ScanOutcome::kCompleted;
}

}  // namespace

uint32_t CTavRawDvDecodeImpl::ScanScenes(CTavSceneRun* run) {
  SceneScan scan(this, run);
  ScanOutcome outcome = ScanOutcome::kFailed;
  try {
    outcome = scan.Steps();
  } catch (...) {
    outcome = scan.Fail(TAV_SCENE_ERROR_EXCEPTION);
  }
  // Each failure has called NotifyError, inside which the host may have released the
  // decoder: then nothing of it may be touched.
  if (run->decoder == nullptr) return TAV_E_MEMORY;
  if (outcome == ScanOutcome::kCompleted && !tavrawdv::PublishSceneList(sceneResult, scan.list())) {
    outcome = scan.Fail(TAV_SCENE_ERROR_EXCEPTION);
    if (run->decoder == nullptr) return TAV_E_MEMORY;
  }

  detectStatus = outcome == ScanOutcome::kCompleted ? TAV_SCENE_COMPLETED
                 : outcome == ScanOutcome::kStopped ? TAV_SCENE_STOPPED
                                                    : TAV_SCENE_FAILED;
  if (detectStatus == TAV_SCENE_COMPLETED) {
    // Kept for later replays: the request and the list (now equal to sceneResult's).
    lastScan.startFrame = sceneResult.startFrame;
    lastScan.endFrame = sceneResult.endFrame;
    lastScan.sensitivity = sceneResult.sensitivity;
    tavrawdv::SwapSceneLists(lastScan.scenes, scan.list());
  }
  scan.ReleaseFile();
  runFlag.store(0);
  return detectStatus == TAV_SCENE_COMPLETED ? TAV_OK : TAV_E_MEMORY;
}
