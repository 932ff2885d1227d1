// Windows threads under Wine: the host's priority reaches SetThreadPriority unchanged, the
// notification thread delivers inside a single-threaded COM apartment, and the worker count
// follows the process's affinity.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/tav_msg_thread.h"
#include "platform/tav_thread.h"
#include "platform/tav_worker_pool.h"

extern "C" __declspec(dllimport) HRESULT __stdcall CoInitializeEx(void* reserved, DWORD model);
extern "C" __declspec(dllimport) void __stdcall CoUninitialize();

namespace {

uint32_t RecordPriority(void* argument) {
  *static_cast<std::atomic<int>*>(argument) = ::GetThreadPriority(::GetCurrentThread());
  return 0;
}

TEST(WindowsThreadTest, PriorityIsTheHostsValue) {
  struct Case {
    int priority;
    int expected;
  };
  const Case cases[] = {{THREAD_PRIORITY_IDLE, THREAD_PRIORITY_IDLE},
                        {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_LOWEST},
                        {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_BELOW_NORMAL},
                        {THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_NORMAL},
                        {THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL},
                        {THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_HIGHEST},
                        {THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_TIME_CRITICAL},
                        {7, THREAD_PRIORITY_NORMAL}};  // not a priority: left at normal
  for (const Case& c : cases) {
    std::atomic<int> seen{-100};
    TavThreadHandle t = TavCreateThread(&RecordPriority, &seen, true);
    ASSERT_NE(t, nullptr);
    TavSetThreadPriority(t, c.priority);
    EXPECT_TRUE(TavResumeThread(t));
    TavWaitForThread(t);
    TavCloseThreadHandle(t);
    EXPECT_EQ(seen.load(), c.expected) << "priority " << c.priority;
  }
}

// Asks COM for a multithreaded apartment on the thread: a thread already in a single-threaded
// apartment gets RPC_E_CHANGED_MODE.
class ApartmentProbe : public TavMsgThread {
 public:
  ~ApartmentProbe() override { EndThread(); }
  std::atomic<long> answer{0};

 protected:
  void OnThreadMsg(uint32_t, uint32_t, void*) override {
    const HRESULT result = ::CoInitializeEx(nullptr, 0 /* COINIT_MULTITHREADED */);
    if (SUCCEEDED(result)) ::CoUninitialize();
    answer = result;
  }
};

TEST(WindowsThreadTest, NotificationThreadIsASingleThreadedApartment) {
  ApartmentProbe probe;
  ASSERT_NE(probe.CreateThread(COINIT_APARTMENTTHREADED), 0u);
  TavEvent handled;
  ASSERT_EQ(probe.PutThreadMsg(1, 0, nullptr, &handled), 0u);
  handled.Wait();
  EXPECT_EQ(static_cast<uint32_t>(probe.answer.load()), 0x80010106u);  // RPC_E_CHANGED_MODE
  ASSERT_EQ(probe.PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(probe.WaitForThreadExit(nullptr), 0u);
}

class Recorder : public TavMsgThread {
 public:
  ~Recorder() override { EndThread(); }
  std::vector<uint32_t> values;  // read once an event is set or the thread has ended

 protected:
  void OnThreadMsg(uint32_t /*id*/, uint32_t value, void* /*pointer*/) override {
    values.push_back(value);
  }
};

// A stream of messages posted while the thread naps between them all arrive, in order, and a
// message someone waits for ends a nap instead of waiting for its end.
TEST(WindowsThreadTest, MessagesPostedDuringNapsAllArriveInOrder) {
  Recorder recorder;
  ASSERT_NE(recorder.CreateThread(COINIT_APARTMENTTHREADED), 0u);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 2000; ++i) {
    ASSERT_EQ(recorder.PutThreadMsg(1, i, nullptr, nullptr), 0u);
    expected.push_back(i);
    if (i % 200 == 0) ::Sleep(0);
  }
  TavEvent handled;
  ASSERT_EQ(recorder.PutThreadMsg(1, 2000, nullptr, &handled), 0u);
  expected.push_back(2000);
  handled.Wait();
  EXPECT_EQ(recorder.values, expected);
  for (uint32_t round = 0; round < 20; ++round) {
    TavEvent again;
    ASSERT_EQ(recorder.PutThreadMsg(1, round, nullptr, &again), 0u);
    again.Wait();
  }
}

// A process confined to one processor decodes on one thread, not on as many as the machine has.
TEST(WindowsThreadTest, AvailableCoresFollowTheAffinityMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system), 0);
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_NE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest), 0);
  EXPECT_EQ(TavAvailableCores(), 1u);
  ASSERT_NE(::SetProcessAffinityMask(::GetCurrentProcess(), process), 0);
  uint32_t count = 0;
  for (DWORD_PTR m = process; m != 0; m &= m - 1) ++count;
  EXPECT_EQ(TavAvailableCores(), count);
}

}  // namespace
