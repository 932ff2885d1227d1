// The half of the message thread that is the same on every system: the queue, the loop over it,
// the thread's start and end, and the scene notification thread.
#include <cstdint>
#include <new>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_msg_thread.h"
#include "platform/tav_thread.h"
#include "utility/tav_msg_thread_state.h"

using tavmsg::Message;

namespace {

// The message thread object whose loop runs on this thread.
thread_local const TavMsgThread* currentOwner = nullptr;

}  // namespace

uint32_t TavMsgThread::State::Run() {
  currentOwner = owner;
  for (;;) {
    Message* m = Take();
    const bool quit = m->id == kTavMsgQuit;
    if (!quit) owner->OnThreadMsg(m->id, m->value, m->pointer);
    if (m->event != nullptr) m->event->Set();
    if (m != &spareQuit) delete m;
    if (quit) return 0;
  }
}

Message* TavMsgThread::State::Take() {
  monitor.Lock();
  if (head == nullptr) {
    napping = true;
    monitor.Nap(napping);
    napping = false;
  }
  while (head == nullptr) monitor.Wait();
  Message* m = head;
  head = m->next;
  if (head == nullptr) tail = nullptr;
  monitor.Unlock();
  return m;
}

void TavMsgThread::State::Drop(Message* m) {
  while (m != nullptr) {
    Message* next = m->next;
    if (m->event != nullptr) m->event->Set();
    if (m != &spareQuit) delete m;
    m = next;
  }
}

TavMsgThread::TavMsgThread() : state_(new (std::nothrow) State()) {
  if (state_ != nullptr) state_->owner = this;
}

TavMsgThread::~TavMsgThread() {
  if (state_ == nullptr) return;
  if (state_->thread != nullptr) {
    // The derived part is gone: drop what is queued instead of handling it, then stop.
    state_->monitor.Lock();
    Message* m = state_->head;
    state_->head = state_->tail = nullptr;
    state_->monitor.Unlock();
    state_->Drop(m);
    EndThread();
  }
  state_->Drop(state_->head);
  delete state_;
}

uint32_t TavMsgThread::CreateThread(uint32_t apartmentModel) {
  if (state_ == nullptr || state_->thread != nullptr) return 0;
  state_->apartmentModel = apartmentModel;
  state_->thread = TavCreateThread(&State::Loop, state_, false);
  return state_->thread != nullptr ? 1 : 0;
}

uint32_t TavMsgThread::PutThreadMsg(uint32_t id, uint32_t value, void* pointer, TavEvent* event) {
  if (state_ == nullptr) return 1;
  auto* m = new (std::nothrow) Message{id, value, pointer, event, nullptr};
  state_->monitor.Lock();
  if (m == nullptr && id == kTavMsgQuit && event == nullptr && !state_->spareQuitUsed) {
    state_->spareQuitUsed = true;
    m = &state_->spareQuit;
  }
  if (m == nullptr) {
    state_->monitor.Unlock();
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
  if (!state_->napping) state_->monitor.Wake();
  state_->monitor.Unlock();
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

const TavMsgThread* TavMsgThread::Current() { return currentOwner; }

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

// The sink's answers carry nothing for these notifications: they are dropped on purpose.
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
