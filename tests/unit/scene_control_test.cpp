// Scene-detection control: refused starts, start failures and what they leave, the threads
// the sink is called on, the order of notifications, and a worker that never runs.
#include <atomic>

#include "tests/unit/scene_test_fixture.h"

namespace scenetest {
namespace {

class SceneControlTest : public SceneTest {};

TEST_F(SceneControlTest, RefusedStartsChangeNothing) {
  Open(50);
  std::atomic<bool> release{false};
  onCompare = [&](int64_t tag) {
    while (tag == 10 && !release.load()) std::this_thread::yield();
  };
  ASSERT_EQ(dec_->StartSceneDetect(0, 40, 5, &sink_, 0), TAV_OK);
  EXPECT_TRUE(dec_->IsSceneDetecting());

  RecordingSink other;
  EXPECT_EQ(dec_->StartSceneDetect(3, 4, 7, &other, 0), TAV_E_DETECT_RUNNING);
  EXPECT_EQ(dec_->StartSceneDetect(3, 4, 7, nullptr, 0), TAV_E_DETECT_RUNNING);
  EXPECT_EQ(dec_->sceneResult.startFrame, 0);
  EXPECT_EQ(dec_->sceneResult.endFrame, 40);
  EXPECT_EQ(dec_->sceneResult.sensitivity, 5u);
  release = true;
  ASSERT_TRUE(sink_.WaitForEnds());
  EXPECT_EQ(EndStatusOf(sink_.Events()), TAV_SCENE_COMPLETED);
  EXPECT_TRUE(other.Events().empty());

  // Without a sink: refused before anything is stored.
  dec_->sceneResult.startFrame = 77;
  EXPECT_EQ(dec_->StartSceneDetect(1, 2, 3, nullptr, 0), TAV_E_NO_SINK);
  EXPECT_EQ(dec_->sceneResult.startFrame, 77);
  EXPECT_EQ(Scenes(), std::vector<int64_t>{0});
  EXPECT_EQ(dec_->runFlag.load(), 0);
  EXPECT_EQ(dec_->StopSceneDetect(), TAV_OK);  // no run: still 0
}

// Each allocation of a start fails in turn: the object allocations give TAV_E_MEMORY, the
// thread starts TAV_E_THREAD, and neither leaves a thread running or calls the sink.
TEST_F(SceneControlTest, StartFailuresLeaveNoThreads) {
  struct Case {
    int failingAllocation;  // nothrow allocations of a start, in order
    uint32_t code;
    bool notifyThreadLeft;
  };
  const Case cases[] = {
      {1, TAV_E_MEMORY, false},  // the run
      {2, TAV_E_MEMORY, false},  // the notification thread object
      {3, TAV_E_THREAD, false},  // its queue
      {4, TAV_E_THREAD, false},  // its thread
      {5, TAV_E_THREAD, true},   // the worker
      {6, TAV_E_THREAD, true},   // the watcher
  };
  Open(10);
  for (const Case& c : cases) {
    sink_.Clear();
    dec_->sceneResult.scenes.count = 1;
    alloc_faults::FailNothrowNewAt(c.failingAllocation);
    const uint32_t code = dec_->StartSceneDetect(2, 6, 4, &sink_, 0);
    alloc_faults::Reset();
    EXPECT_EQ(code, c.code) << "allocation " << c.failingAllocation;
    EXPECT_FALSE(dec_->IsSceneDetecting());
    EXPECT_EQ(dec_->sceneResult.startFrame, 2);
    EXPECT_EQ(dec_->sceneResult.endFrame, 6);
    EXPECT_TRUE(Scenes().empty());
    EXPECT_EQ(dec_->runFlag.load(), 1);
    EXPECT_EQ(dec_->notifyThread != nullptr, c.notifyThreadLeft)
        << "allocation " << c.failingAllocation;
    EXPECT_TRUE(sink_.Events().empty());
    // The next start ends a left notification thread and runs normally.
    const auto events = Run(2, 6, 4);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED);
    EXPECT_EQ(dec_->notifyThread, nullptr);
    dec_->lastScan.sensitivity = 99;
  }
}

TEST_F(SceneControlTest, NotificationsComeInOrderOnTheirThreads) {
  Open(60);
  diffs_ = {{30, 500000}};
  const auto events = Run(0, 59, 5);
  ASSERT_GE(events.size(), 3u);
  const SinkEvent& start = events.front();
  const SinkEvent& end = events.back();
  EXPECT_EQ(start.kind, TAV_SCENE_NOTIFY_START) << events;
  EXPECT_EQ(end.kind, TAV_SCENE_NOTIFY_END) << events;
  EXPECT_EQ(end.value, TAV_SCENE_COMPLETED);
  EXPECT_FALSE(end.detecting) << "IsSceneDetecting must be false at the end notification";
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].thread, start.thread) << "event " << i;  // the notification thread
  }
  EXPECT_NE(start.thread, std::this_thread::get_id());
  EXPECT_NE(end.thread, start.thread);  // the watcher
  EXPECT_NE(end.thread, std::this_thread::get_id());
  const auto progress = ProgressOf(events);
  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  EXPECT_LE(progress.back(), 10000u);
  EXPECT_EQ(Scenes(), (std::vector<int64_t>{0, 30}));
}

TEST_F(SceneControlTest, EveryPriorityIsAccepted) {
  Open(10);
  for (int priority : {-15, -2, -1, 0, 1, 2, 15, 7, -100}) {
    sink_.Clear();
    dec_->lastScan.sensitivity = 99;
    ASSERT_EQ(dec_->StartSceneDetect(0, 8, 5, &sink_, priority), TAV_OK) << priority;
    ASSERT_TRUE(sink_.WaitForEnds()) << priority;
    EXPECT_EQ(EndStatusOf(sink_.Events()), TAV_SCENE_COMPLETED) << priority;
  }
}

// A sink that stops the run from its start notification, on a notification thread that got
// there late (as on a loaded machine, after the whole range could have been scanned): the
// run reads nothing before the start notification has returned, so it ends stopped.
TEST_F(SceneControlTest, StopFromTheStartNotificationAlwaysTakesEffect) {
  Open(10);
  std::mutex mutex;
  std::condition_variable compared;
  bool lastCompared = false;
  onCompare = [&](int64_t tag) {
    if (tag != 8) return;
    std::lock_guard<std::mutex> lock(mutex);
    lastCompared = true;
    compared.notify_all();
  };
  sink_.onStart = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    compared.wait_for(lock, std::chrono::milliseconds(200), [&] { return lastCompared; });
    dec_->StopSceneDetect();
  };
  const auto events = Run(0, 8, 5);
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_STOPPED) << events;
  EXPECT_TRUE(Scenes().empty());
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_FALSE(lastCompared) << "the range was scanned before the start notification returned";
}

// A stop right after the start usually comes before the watcher begins: the worker is then
// never resumed, runs nothing, posts no start message, and its run ends with status 1.
TEST_F(SceneControlTest, StopBeforeTheWatcherBeginsEndsStopped) {
  Open(10);
  int neverRan = 0;
  for (int i = 0; i < 300 && neverRan < 20; ++i) {
    sink_.Clear();
    dec_->lastScan.sensitivity = 99;
    ASSERT_EQ(dec_->StartSceneDetect(0, 8, 5, &sink_, 0), TAV_OK);
    dec_->StopSceneDetect();
    ASSERT_TRUE(sink_.WaitForEnds()) << "run " << i;
    const auto events = sink_.Events();
    const int64_t status = EndStatusOf(events);
    EXPECT_TRUE(status == TAV_SCENE_STOPPED || status == TAV_SCENE_COMPLETED) << events;
    if (CountOf(events, TAV_SCENE_NOTIFY_START) == 0) {
      ++neverRan;
      EXPECT_EQ(status, TAV_SCENE_STOPPED) << "run " << i;
      EXPECT_EQ(events.size(), 1u) << events;
    }
    if (status == TAV_SCENE_STOPPED) {
      EXPECT_TRUE(Scenes().empty());
    }
  }
  EXPECT_GT(neverRan, 0);
  EXPECT_TRUE(WaitForThreadCount(baseThreads_));
}

}  // namespace
}  // namespace scenetest
