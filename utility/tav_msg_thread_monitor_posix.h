// The message thread's monitor over POSIX threads (included by utility/tav_msg_thread_state.h).
#ifndef TAVDV_UTILITY_TAV_MSG_THREAD_MONITOR_POSIX_H_
#define TAVDV_UTILITY_TAV_MSG_THREAD_MONITOR_POSIX_H_

#include <pthread.h>

namespace tavmsg {

struct MonitorParts {
  pthread_mutex_t mutex;
  pthread_cond_t changed;  // on the monotonic clock
};

}  // namespace tavmsg

#endif  // TAVDV_UTILITY_TAV_MSG_THREAD_MONITOR_POSIX_H_
