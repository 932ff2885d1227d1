// What a TavMsgThread keeps. The queue and everything done with it are the same on every system
// (utility/tav_msg_thread_common.cpp); each system's half (utility/tav_msg_thread.cpp,
// utility/win32/tav_msg_thread_win32.cpp) gives the monitor (a lock with one condition), the
// thread's entry and TavEvent.
#ifndef TAVDV_UTILITY_TAV_MSG_THREAD_STATE_H_
#define TAVDV_UTILITY_TAV_MSG_THREAD_STATE_H_

#include <cstdint>

#include "platform/tav_msg_thread.h"
#include "platform/tav_thread.h"

#if defined(_WIN32)
#include "utility/win32/tav_msg_thread_monitor_win32.h"
#else
#include "utility/tav_msg_thread_monitor_posix.h"
#endif

namespace tavmsg {

struct Message {
  uint32_t id;
  uint32_t value;
  void* pointer;
  TavEvent* event;
  Message* next;
};

// A lock with one condition; the system's half defines the members.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  void Lock();
  void Unlock();
  // Locked: sleeps until woken (or spuriously), the lock released meanwhile.
  void Wait();
  // Wakes one waiter.
  void Wake();
  // Locked: sleeps about a millisecond at most, while napping stays true (it is cleared under
  // the lock by whoever wakes the sleeper early). A change of the time of day neither stretches
  // nor cuts the nap.
  void Nap(const bool& napping);

 private:
  MonitorParts parts_;
};

}  // namespace tavmsg

struct TavMsgThread::State {
  tavmsg::Monitor monitor;
  tavmsg::Message* head = nullptr;  // oldest first
  tavmsg::Message* tail = nullptr;
  TavThreadHandle thread = nullptr;
  TavMsgThread* owner = nullptr;
  uint32_t apartmentModel = COINIT_APARTMENTTHREADED;  // where the system has apartments
  // A quit message that needs no allocation, so that a thread can always be told to end.
  tavmsg::Message spareQuit{kTavMsgQuit, 0, nullptr, nullptr, nullptr};
  bool spareQuitUsed = false;
  // True while the thread, its queue just emptied, waits a little before it sleeps: a message
  // that comes meanwhile is taken at the nap's end, so that a stream of them (a scan's
  // progress) wakes the thread once a nap instead of once a message.
  bool napping = false;

  // The thread's entry, the system's own: Run inside what the system needs around it.
  static uint32_t Loop(void* argument);
  // Handles messages in order until the quit message; the thread's exit code.
  uint32_t Run();
  // Takes the oldest message, waiting for one.
  tavmsg::Message* Take();
  // Frees messages that will not be handled; whoever waits on one of their events goes on.
  void Drop(tavmsg::Message* m);
};

#endif  // TAVDV_UTILITY_TAV_MSG_THREAD_STATE_H_
