// The message thread and the scene notification thread on a real thread: order, the thread
// messages are handled on, quit after everything before it, events.
#include <atomic>

#include "platform/tav_msg_thread.h"
#include "tests/unit/scene_test_fixture.h"

namespace {

class SlowCounter : public TavMsgThread {
 public:
  ~SlowCounter() override { EndThread(); }
  std::vector<uint32_t> handled;  // read only after the thread has ended or an event is set
  std::atomic<int> count{0};

 protected:
  void OnThreadMsg(uint32_t id, uint32_t value, void*) override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    handled.push_back(id * 1000 + value);
    ++count;
  }
};

TEST(MsgThreadTest, QuitEndsTheThreadAfterEverythingBeforeIt) {
  SlowCounter thread;
  ASSERT_NE(thread.CreateThread(COINIT_APARTMENTTHREADED), 0u);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 30; ++i) {
    ASSERT_EQ(thread.PutThreadMsg(i % 3, i, nullptr, nullptr), 0u);
    expected.push_back((i % 3) * 1000 + i);
  }
  ASSERT_EQ(thread.PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr), 0u);
  uint32_t exitCode = 99;
  EXPECT_EQ(thread.WaitForThreadExit(&exitCode), 0u);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(thread.handled, expected);
}

TEST(MsgThreadTest, EventIsSetOnceItsMessageWasHandled) {
  SlowCounter thread;
  ASSERT_NE(thread.CreateThread(COINIT_APARTMENTTHREADED), 0u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(thread.PutThreadMsg(1, i, nullptr, nullptr), 0u);
  TavEvent done;
  EXPECT_EQ(thread.PutThreadMsg(2, 0, nullptr, &done), 0u);
  done.Wait();
  EXPECT_EQ(thread.count.load(), 6);
}

TEST(MsgThreadTest, SceneNotificationThreadDeliversStartAndProgressOnItsThread) {
  scenetest::RecordingSink sink;
  auto* thread = new CTavSceneChgNotifyMsgThread(&sink);
  ASSERT_NE(thread->CreateThread(COINIT_APARTMENTTHREADED), 0u);
  EXPECT_EQ(thread->PutThreadMsg(TAV_SCENE_NOTIFY_START, 1, nullptr, nullptr), 0u);
  for (uintptr_t p : {0u, 1u, 5000u, 9999u}) {
    // The progress travels in the message's pointer, as the library sends it.
    void* progress = reinterpret_cast<void*>(p);  // NOLINT(performance-no-int-to-ptr)
    EXPECT_EQ(thread->PutThreadMsg(TAV_SCENE_NOTIFY_PROGRESS, 1, progress, nullptr), 0u);
  }
  EXPECT_EQ(thread->PutThreadMsg(77, 1, nullptr, nullptr), 0u);  // not a notification: ignored
  EXPECT_EQ(thread->PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(thread->WaitForThreadExit(nullptr), 0u);
  delete thread;
  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 5u) << events;
  EXPECT_EQ(events[0].kind, TAV_SCENE_NOTIFY_START);
  EXPECT_EQ(events[0].value, 1u);
  EXPECT_EQ(scenetest::ProgressOf(events), (std::vector<uint32_t>{0, 1, 5000, 9999}));
  for (const auto& e : events) {
    EXPECT_EQ(e.thread, events[0].thread);
    EXPECT_NE(e.thread, std::this_thread::get_id());
  }
}

TEST(MsgThreadTest, DestroyingARunningThreadDeliversWhatIsQueued) {
  scenetest::RecordingSink sink;
  {
    CTavSceneChgNotifyMsgThread thread(&sink);
    ASSERT_NE(thread.CreateThread(COINIT_APARTMENTTHREADED), 0u);
    EXPECT_EQ(thread.PutThreadMsg(TAV_SCENE_NOTIFY_START, 1, nullptr, nullptr), 0u);
  }
  EXPECT_EQ(sink.Events().size(), 1u);
  CTavSceneChgNotifyMsgThread neverStarted(&sink);
  EXPECT_EQ(neverStarted.WaitForThreadExit(nullptr), 0u);  // returns at once
}

}  // namespace
