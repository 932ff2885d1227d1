// The message thread's monitor over a critical section and a condition variable (included by
// utility/tav_msg_thread_state.h).
#ifndef TAVDV_UTILITY_WIN32_TAV_MSG_THREAD_MONITOR_WIN32_H_
#define TAVDV_UTILITY_WIN32_TAV_MSG_THREAD_MONITOR_WIN32_H_

// Lean: the full header brings COM's own declaration of tagCOINIT, which platform/ declares.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tavmsg {

struct MonitorParts {
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed;
};

}  // namespace tavmsg

#endif  // TAVDV_UTILITY_WIN32_TAV_MSG_THREAD_MONITOR_WIN32_H_
