// The message thread over POSIX threads, the system's own half: the monitor its queue is kept
// under, the thread's entry and TavEvent (the rest is utility/tav_msg_thread_common.cpp).
#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <new>

#include "platform/tav_msg_thread.h"
#include "utility/tav_msg_thread_state.h"

// --- TavEvent --------------------------------------------------------------------------------

struct TavEvent::State {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  bool set = false;
};

TavEvent::TavEvent() : state_(new (std::nothrow) State()) {
  if (state_ != nullptr) {
    pthread_mutex_init(&state_->mutex, nullptr);
    pthread_cond_init(&state_->changed, nullptr);
  }
}

TavEvent::~TavEvent() {
  if (state_ == nullptr) return;
  pthread_cond_destroy(&state_->changed);
  pthread_mutex_destroy(&state_->mutex);
  delete state_;
}

void TavEvent::Set() {
  if (state_ == nullptr) return;
  pthread_mutex_lock(&state_->mutex);
  state_->set = true;
  pthread_cond_broadcast(&state_->changed);
  pthread_mutex_unlock(&state_->mutex);
}

void TavEvent::Wait() {
  if (state_ == nullptr) return;
  pthread_mutex_lock(&state_->mutex);
  while (!state_->set) pthread_cond_wait(&state_->changed, &state_->mutex);
  pthread_mutex_unlock(&state_->mutex);
}

// --- The monitor -----------------------------------------------------------------------------

namespace tavmsg {

Monitor::Monitor() {
  pthread_mutex_init(&parts_.mutex, nullptr);
  // Naps are timed by the monotonic clock: a change of the time of day neither stretches nor
  // cuts them.
  pthread_condattr_t monotonic;
  pthread_condattr_init(&monotonic);
  pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
  pthread_cond_init(&parts_.changed, &monotonic);
  pthread_condattr_destroy(&monotonic);
}

Monitor::~Monitor() {
  pthread_cond_destroy(&parts_.changed);
  pthread_mutex_destroy(&parts_.mutex);
}

void Monitor::Lock() { pthread_mutex_lock(&parts_.mutex); }

void Monitor::Unlock() { pthread_mutex_unlock(&parts_.mutex); }

void Monitor::Wait() { pthread_cond_wait(&parts_.changed, &parts_.mutex); }

void Monitor::Wake() { pthread_cond_signal(&parts_.changed); }

void Monitor::Nap(const bool& napping) {
  constexpr long kNapNanoseconds = 1000000;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_nsec += kNapNanoseconds;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  while (napping && pthread_cond_timedwait(&parts_.changed, &parts_.mutex, &until) == 0) {
  }
}

}  // namespace tavmsg

// --- The thread's entry ----------------------------------------------------------------------

// No apartments here: the loop is all the thread runs.
uint32_t TavMsgThread::State::Loop(void* argument) { return static_cast<State*>(argument)->Run(); }
