// The message thread: a queue under a lock, one thread that takes messages off it in order,
// and the scene notification thread that hands start and progress to the host's sink.
#include "platform/tav_msg_thread.h"

#include <pthread.h>
#include <time.h>

#include <cstdint>
#include <new>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_thread.h"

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

// --- TavMsgThread ----------------------------------------------------------------------------

namespace {

struct Message {
  uint32_t id;
  uint32_t value;
  void* pointer;
  TavEvent* event;
  Message* next;
};

}  // namespace

struct TavMsgThread::State {
  pthread_mutex_t mutex;
  pthread_cond_t changed;
  Message* head = nullptr;  // oldest first
  Message* tail = nullptr;
  TavThreadHandle thread = nullptr;
  TavMsgThread* owner = nullptr;
  // A quit message that needs no allocation, so that a thread can always be told to end.
  Message spareQuit{kTavMsgQuit, 0, nullptr, nullptr, nullptr};
  bool spareQuitUsed = false;
  // True while the thread, its queue just emptied, waits a little before it sleeps: a message
  // that comes meanwhile is taken at the nap's end, so that a stream of them (a scan's
  // progress) wakes the thread once a nap instead of once a message.
  bool napping = false;
  // The state whose loop runs on this thread.
  static thread_local State* current;

  // Takes the oldest message, waiting for one.
  Message* Take() {
    pthread_mutex_lock(&mutex);
    if (head == nullptr) Nap();
    while (head == nullptr) pthread_cond_wait(&changed, &mutex);
    Message* m = head;
    head = m->next;
    if (head == nullptr) tail = nullptr;
    pthread_mutex_unlock(&mutex);
    return m;
  }

  // Up to a millisecond, or until a message that is waited for (or the quit) comes.
  void Nap() {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += kNapNanoseconds;
    if (until.tv_nsec >= 1000000000) {
      until.tv_nsec -= 1000000000;
      ++until.tv_sec;
    }
    napping = true;
    while (napping && pthread_cond_timedwait(&changed, &mutex, &until) == 0) {
    }
    napping = false;
  }
  static constexpr long kNapNanoseconds = 1000000;

  // Frees messages that will not be handled; whoever waits on one of their events goes on.
  void Drop(Message* m) {
    while (m != nullptr) {
      Message* next = m->next;
      if (m->event != nullptr) m->event->Set();
      if (m != &spareQuit) delete m;
      m = next;
    }
  }

  static uint32_t Loop(void* argument) {
    auto* state = static_cast<State*>(argument);
    current = state;
    for (;;) {
      Message* m = state->Take();
      const bool quit = m->id == kTavMsgQuit;
      if (!quit) state->owner->OnThreadMsg(m->id, m->value, m->pointer);
      if (m->event != nullptr) m->event->Set();
      if (m != &state->spareQuit) delete m;
      if (quit) return 0;
    }
  }
};

thread_local TavMsgThread::State* TavMsgThread::State::current = nullptr;

TavMsgThread::TavMsgThread() : state_(new (std::nothrow) State()) {
  if (state_ != nullptr) {
    pthread_mutex_init(&state_->mutex, nullptr);
    // Naps are timed by the monotonic clock: a change of the time of day neither stretches
    // nor cuts them.
    pthread_condattr_t monotonic;
    pthread_condattr_init(&monotonic);
    pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&state_->changed, &monotonic);
    pthread_condattr_destroy(&monotonic);
    state_->owner = this;
  }
}

TavMsgThread::~TavMsgThread() {
  if (state_ == nullptr) return;
  if (state_->thread != nullptr) {
    // The derived part is gone: drop what is queued instead of handling it, then stop.
    pthread_mutex_lock(&state_->mutex);
    Message* m = state_->head;
    state_->head = state_->tail = nullptr;
    pthread_mutex_unlock(&state_->mutex);
    state_->Drop(m);
    EndThread();
  }
  state_->Drop(state_->head);
  pthread_cond_destroy(&state_->changed);
  pthread_mutex_destroy(&state_->mutex);
  delete state_;
}

uint32_t TavMsgThread::CreateThread(uint32_t /*apartmentModel: no apartments here*/) {
  if (state_ == nullptr || state_->thread != nullptr) return 0;
  state_->thread = TavCreateThread(&State::Loop, state_, false);
  return state_->thread != nullptr ? 1 : 0;
}

uint32_t TavMsgThread::PutThreadMsg(uint32_t id, uint32_t value, void* pointer, TavEvent* event) {
  if (state_ == nullptr) return 1;
  auto* m = new (std::nothrow) Message{id, value, pointer, event, nullptr};
  pthread_mutex_lock(&state_->mutex);
  if (m == nullptr && id == kTavMsgQuit && event == nullptr && !state_->spareQuitUsed) {
    state_->spareQuitUsed = true;
    m = &state_->spareQuit;
  }
  if (m == nullptr) {
    pthread_mutex_unlock(&state_->mutex);
    return 1;
  }
  if (state_->tail != nullptr) {
    state_->tail->next = m;
  } else {
    state_->head = m;
  }
  state_->tail = m;
  // A napping thread takes the message at its nap's end, unless someone waits for it.
  if (state_->napping && (id == kTavMsgQuit || event != nullptr)) state_->napping = false;
  if (!state_->napping) pthread_cond_signal(&state_->changed);
  pthread_mutex_unlock(&state_->mutex);
  return 0;
}

uint32_t TavMsgThread::WaitForThreadExit(uint32_t* exitCode) {
  uint32_t code = 0;
  if (state_ != nullptr && state_->thread != nullptr) {
    code = TavWaitForThread(state_->thread);
    TavCloseThreadHandle(state_->thread);
    state_->thread = nullptr;
  }
  if (exitCode != nullptr) *exitCode = code;
  return 0;
}

const TavMsgThread* TavMsgThread::Current() {
  return State::current != nullptr ? State::current->owner : nullptr;
}

void TavMsgThread::EndThread() {
  if (state_ == nullptr || state_->thread == nullptr) return;
  // A quit message that cannot be queued falls back on the spare one; the wait's exit code is
  // always 0.
  static_cast<void>(PutThreadMsg(kTavMsgQuit, 0, nullptr, nullptr));
  static_cast<void>(WaitForThreadExit(nullptr));
}

// --- CTavSceneChgNotifyMsgThread -------------------------------------------------------------

CTavSceneChgNotifyMsgThread::CTavSceneChgNotifyMsgThread(ITavSceneChangeNotify* sink)
    : sink_(sink) {}

CTavSceneChgNotifyMsgThread::~CTavSceneChgNotifyMsgThread() { EndThread(); }

// The sink's answers are not used.
void CTavSceneChgNotifyMsgThread::OnThreadMsg(uint32_t id, uint32_t /*value*/, void* pointer) {
  if (sink_ == nullptr) return;
  switch (id) {
    case TAV_SCENE_NOTIFY_START:
      static_cast<void>(sink_->Notify(TAV_SCENE_NOTIFY_START, 1));
      break;
    case TAV_SCENE_NOTIFY_PROGRESS:
      static_cast<void>(sink_->Notify(TAV_SCENE_NOTIFY_PROGRESS,
                                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer))));
      break;
    default:
      break;
  }
}
