// The message thread on Windows: a queue under a critical section with a condition variable,
// one thread that takes messages off it in order inside the COM apartment it was asked for, and
// the scene notification thread that hands start and progress to the host's sink.
#include "platform/tav_msg_thread.h"

// Lean: the full header brings COM's own declaration of tagCOINIT, which platform/ declares.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <new>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_thread.h"

// COM's apartment entry and exit (ole32), declared here for the reason above.
extern "C" __declspec(dllimport) HRESULT __stdcall CoInitializeEx(void* reserved, DWORD model);
extern "C" __declspec(dllimport) void __stdcall CoUninitialize();

// --- TavEvent --------------------------------------------------------------------------------

struct TavEvent::State {
  HANDLE event = nullptr;  // manual reset: once set, every Wait returns
};

TavEvent::TavEvent() : state_(new (std::nothrow) State()) {
  if (state_ != nullptr) state_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TavEvent::~TavEvent() {
  if (state_ == nullptr) return;
  if (state_->event != nullptr) ::CloseHandle(state_->event);
  delete state_;
}

void TavEvent::Set() {
  if (state_ != nullptr && state_->event != nullptr) ::SetEvent(state_->event);
}

void TavEvent::Wait() {
  if (state_ != nullptr && state_->event != nullptr) {
    ::WaitForSingleObject(state_->event, INFINITE);
  }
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
  CRITICAL_SECTION lock;
  CONDITION_VARIABLE changed;
  Message* head = nullptr;  // oldest first
  Message* tail = nullptr;
  TavThreadHandle thread = nullptr;
  TavMsgThread* owner = nullptr;
  DWORD apartmentModel = COINIT_APARTMENTTHREADED;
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
    ::EnterCriticalSection(&lock);
    if (head == nullptr) Nap();
    while (head == nullptr) ::SleepConditionVariableCS(&changed, &lock, INFINITE);
    Message* m = head;
    head = m->next;
    if (head == nullptr) tail = nullptr;
    ::LeaveCriticalSection(&lock);
    return m;
  }

  // About a millisecond (the system's timer may round it up to its tick), or until a message
  // that is waited for (or the quit) comes. Timed by the performance counter, which a change of
  // the time of day does not move.
  void Nap() {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER now{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    const LONGLONG until = now.QuadPart + frequency.QuadPart / 1000;
    napping = true;
    while (napping) {
      ::QueryPerformanceCounter(&now);
      if (now.QuadPart >= until) break;
      const LONGLONG left = (until - now.QuadPart) * 1000 / frequency.QuadPart;
      const DWORD milliseconds = left > 0 ? static_cast<DWORD>(left) : 1;
      if (::SleepConditionVariableCS(&changed, &lock, milliseconds) == 0) break;  // timed out
    }
    napping = false;
  }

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
    // The sink is called inside the apartment (single-threaded for the scene notifications),
    // so a host's apartment-bound objects may be used from its notifications.
    const HRESULT com = ::CoInitializeEx(nullptr, state->apartmentModel);
    for (;;) {
      Message* m = state->Take();
      const bool quit = m->id == kTavMsgQuit;
      if (!quit) state->owner->OnThreadMsg(m->id, m->value, m->pointer);
      if (m->event != nullptr) m->event->Set();
      if (m != &state->spareQuit) delete m;
      if (quit) break;
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    return 0;
  }
};

thread_local TavMsgThread::State* TavMsgThread::State::current = nullptr;

TavMsgThread::TavMsgThread() : state_(new (std::nothrow) State()) {
  if (state_ != nullptr) {
    ::InitializeCriticalSection(&state_->lock);
    ::InitializeConditionVariable(&state_->changed);
    state_->owner = this;
  }
}

TavMsgThread::~TavMsgThread() {
  if (state_ == nullptr) return;
  if (state_->thread != nullptr) {
    // The derived part is gone: drop what is queued instead of handling it, then stop.
    ::EnterCriticalSection(&state_->lock);
    Message* m = state_->head;
    state_->head = state_->tail = nullptr;
    ::LeaveCriticalSection(&state_->lock);
    state_->Drop(m);
    EndThread();
  }
  state_->Drop(state_->head);
  ::DeleteCriticalSection(&state_->lock);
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
  ::EnterCriticalSection(&state_->lock);
  if (m == nullptr && id == kTavMsgQuit && event == nullptr && !state_->spareQuitUsed) {
    state_->spareQuitUsed = true;
    m = &state_->spareQuit;
  }
  if (m == nullptr) {
    ::LeaveCriticalSection(&state_->lock);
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
  if (!state_->napping) ::WakeConditionVariable(&state_->changed);
  ::LeaveCriticalSection(&state_->lock);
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

void CTavSceneChgNotifyMsgThread::OnThreadMsg(uint32_t id, uint32_t /*value*/, void* pointer) {
  if (sink_ == nullptr) return;
  switch (id) {
    case TAV_SCENE_NOTIFY_START:
      sink_->Notify(TAV_SCENE_NOTIFY_START, 1);
      break;
    case TAV_SCENE_NOTIFY_PROGRESS:
      sink_->Notify(TAV_SCENE_NOTIFY_PROGRESS,
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)));
      break;
    default:
      break;
  }
}
