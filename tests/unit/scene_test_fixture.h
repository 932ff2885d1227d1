// What the scene-detection unit tests share: a sink that records every call with its thread,
// and a decoder over small tagged frames whose differences the test programs by frame number.
#ifndef TAVDV_TESTS_UNIT_SCENE_TEST_FIXTURE_H_
#define TAVDV_TESTS_UNIT_SCENE_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "tests/doubles/alloc_faults.h"
#include "tests/doubles/memory_file.h"
#include "tests/doubles/scripted_engine.h"
#include "tests/doubles/test_decoder.h"
#include "tests/support/process_threads.h"

namespace scenetest {

struct SinkEvent {
  bool error = false;  // NotifyError(kind) when true, else Notify(kind, value)
  uint32_t kind = 0;
  uint32_t value = 0;
  std::thread::id thread;
  bool detecting = false;  // IsSceneDetecting() as seen from inside the call
};

inline std::ostream& operator<<(std::ostream& out, const std::vector<SinkEvent>& events) {
  for (const SinkEvent& e : events) {
    out << (e.error ? "E" : "N") << e.kind << ":" << e.value << " ";
  }
  return out;
}

class RecordingSink : public ITavSceneChangeNotify {
 public:
  virtual ~RecordingSink() = default;

  uint32_t Notify(uint32_t kind, uint32_t value) override {
    Record(false, kind, value);
    if (kind == TAV_SCENE_NOTIFY_START && onStart) onStart();
    if (kind == TAV_SCENE_NOTIFY_PROGRESS && onProgress) onProgress(value);
    if (kind == TAV_SCENE_NOTIFY_END) {
      if (onEnd) onEnd(value);
      std::lock_guard<std::mutex> lock(mutex_);
      ++endsReturned_;
      changed_.notify_all();
    }
    return 0;
  }
  uint32_t NotifyError(uint32_t kind) override {
    Record(true, kind, 0);
    if (onError) onError(kind);
    return 0;
  }

  // Waits until count end notifications have returned (10 s at most).
  bool WaitForEnds(int count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return endsReturned_ >= count; });
  }
  // Waits until an event satisfying the predicate was recorded (10 s at most).
  bool WaitFor(const std::function<bool(const SinkEvent&)>& predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const SinkEvent& e : events_) {
        if (predicate(e)) return true;
      }
      return false;
    });
  }
  std::vector<SinkEvent> Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  int EndCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endsReturned_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    endsReturned_ = 0;
  }

  // Queried from inside every call when set.
  std::atomic<CTavRawDvDecode*> decoder{nullptr};
  // Run inside Notify(3, status) on the watcher's thread, Notify(1, 1) and Notify(2, progress)
  // on the notification thread and NotifyError(kind) on the worker.
  std::function<void(uint32_t status)> onEnd;
  std::function<void()> onStart;
  std::function<void(uint32_t progress)> onProgress;
  std::function<void(uint32_t kind)> onError;

 private:
  void Record(bool error, uint32_t kind, uint32_t value) {
    SinkEvent e;
    e.error = error;
    e.kind = kind;
    e.value = value;
    e.thread = std::this_thread::get_id();
    CTavRawDvDecode* dec = decoder.load();
    e.detecting = dec != nullptr && dec->IsSceneDetecting();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(e);
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SinkEvent> events_;
  int endsReturned_ = 0;
};

// The events' pieces.
inline std::vector<uint32_t> ProgressOf(const std::vector<SinkEvent>& events) {
  std::vector<uint32_t> out;
  for (const SinkEvent& e : events) {
    if (!e.error && e.kind == TAV_SCENE_NOTIFY_PROGRESS) out.push_back(e.value);
  }
  return out;
}
inline std::vector<uint32_t> ErrorsOf(const std::vector<SinkEvent>& events) {
  std::vector<uint32_t> out;
  for (const SinkEvent& e : events) {
    if (e.error) out.push_back(e.kind);
  }
  return out;
}
inline int CountOf(const std::vector<SinkEvent>& events, uint32_t kind) {
  int n = 0;
  for (const SinkEvent& e : events) n += !e.error && e.kind == kind ? 1 : 0;
  return n;
}
// The status of the (last) end notification, or -1.
inline int64_t EndStatusOf(const std::vector<SinkEvent>& events) {
  int64_t status = -1;
  for (const SinkEvent& e : events) {
    if (!e.error && e.kind == TAV_SCENE_NOTIFY_END) status = e.value;
  }
  return status;
}

inline std::vector<int64_t> ListOf(const tav::vector<int64_t>& v) {
  return std::vector<int64_t>(v.data, v.data + v.count);
}

inline void SetList(tav::vector<int64_t>& v, const std::vector<int64_t>& values) {
  v.count = 0;
  for (int64_t x : values) ASSERT_TRUE(v.Append(x));
}

// Threads of this process right now.
inline int ThreadCount() { return testsupport::ProcessThreadCount(); }
// Waits (5 s at most) until the process is back to count threads.
inline bool WaitForThreadCount(int count) {
  for (int i = 0; i < 5000; ++i) {
    if (ThreadCount() <= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A decoder over frames of frameSize bytes tagged with their number (so the engine knows
// which frame it compares), with the stream fields set as a probe would. diffs[n] is the
// difference the engine reports for the pair (n - 1, n), keyed by the later frame's tag.
class SceneTest : public ::testing::Test {
 public:  // the tables of cases reach into the fixture
  static constexpr uint32_t kFrameSize = 64;
  const std::wstring kPath = L"mem://scene.dv";

  void SetUp() override {
    MemoryFiles::Reset();
    // ThreadSanitizer starts a thread of its own with the first thread of the process.
    std::thread([] {}).join();
    baseThreads_ = ThreadCount();
  }
  void TearDown() override {
    alloc_faults::Reset();
    if (dec_ != nullptr) dec_->Release();
    dec_ = nullptr;
    ScriptedEngine::Disarm();
    MemoryFiles::Reset();
    EXPECT_TRUE(WaitForThreadCount(baseThreads_)) << "threads left: " << ThreadCount();
  }

  // Opens the decoder on a file of frames frames; openFlag as in TAV_OPEN_MODE.
  void Open(int64_t frames, uint8_t openFlag = 0) {
    MemoryFiles::Put(kPath, MakeTaggedFrames(frames, kFrameSize));
    engine_ = std::make_unique<ScriptedEngine>();
    engine_->onCompareFrames = [this](const uint8_t*, const uint8_t* later, uint32_t* d) {
      const int64_t tag = FrameTag(later);
      const auto it = diffs_.find(tag);
      *d = it == diffs_.end() ? 0 : it->second;
      if (onCompare) onCompare(tag);
      return 0u;
    };
    ScriptedEngine::Arm(engine_.get());
    dec_ = CreateTestDecoder(kPath, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE, openFlag);
    ASSERT_NE(dec_, nullptr);
    dec_->frameSize = kFrameSize;
    dec_->is625 = 0;
    dec_->frameCount = frames;
    sink_.decoder = dec_;
  }

  // Starts a run and waits for its end notification; the run's sink events.
  std::vector<SinkEvent> Run(int64_t start, int64_t end, uint32_t sensitivity) {
    sink_.Clear();
    EXPECT_EQ(dec_->StartSceneDetect(start, end, sensitivity, &sink_, 0), TAV_OK);
    EXPECT_TRUE(sink_.WaitForEnds());
    return sink_.Events();
  }
  std::vector<int64_t> Scenes() const { return ListOf(dec_->GetSceneList()->scenes); }

  // From now on a scan's loop goes on until the run is stopped: each comparison after the
  // first step waits for the stop (a range is held to the file's frames, so no range makes a
  // run long by itself).
  void ScansLastUntilStopped() {
    CTavRawDvDecodeImpl* const dec = dec_;
    onCompare = [dec](int64_t laterTag) {
      while (laterTag >= 3 && dec->runFlag.load() != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
  }

  // Frame positions the file was read at since the last ClearReads, in frames.
  std::vector<int64_t> FramesRead() const {
    std::vector<int64_t> out;
    for (const MemoryFileRead& r : MemoryFiles::ReadsOf(kPath)) {
      out.push_back(r.position / static_cast<int64_t>(kFrameSize));
    }
    return out;
  }
  // (earlier, later) tags of every CompareFrames call so far.
  std::vector<std::pair<int64_t, int64_t>> ComparedPairs() const {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const ScriptedEngine::Call& c : engine_->CallsOf("CompareFrames")) {
      out.emplace_back(c.frame, c.otherFrame);
    }
    return out;
  }

  std::map<int64_t, uint32_t> diffs_;
  std::function<void(int64_t laterTag)> onCompare;  // on the worker, inside CompareFrames
  std::unique_ptr<ScriptedEngine> engine_;
  CTavRawDvDecodeImpl* dec_ = nullptr;
  RecordingSink sink_;
  int baseThreads_ = 0;
};

}  // namespace scenetest

#endif  // TAVDV_TESTS_UNIT_SCENE_TEST_FIXTURE_H_
