// The message thread on Windows, the system's own half: the monitor its queue is kept under (a
// critical section with a condition variable), the thread's entry inside the COM apartment it
// was asked for, and TavEvent (the rest is utility/tav_msg_thread_common.cpp).
#include <cstdint>
#include <new>

#include "platform/tav_msg_thread.h"
#include "utility/tav_msg_thread_state.h"  // windows.h, lean: see its monitor's header

// COM's apartment entry and exit (ole32), declared here: the lean header leaves them out.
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

// --- The monitor -----------------------------------------------------------------------------

namespace tavmsg {

Monitor::Monitor() {
  ::InitializeCriticalSection(&parts_.lock);
  ::InitializeConditionVariable(&parts_.changed);
}

Monitor::~Monitor() { ::DeleteCriticalSection(&parts_.lock); }

void Monitor::Lock() { ::EnterCriticalSection(&parts_.lock); }

void Monitor::Unlock() { ::LeaveCriticalSection(&parts_.lock); }

void Monitor::Wait() { ::SleepConditionVariableCS(&parts_.changed, &parts_.lock, INFINITE); }

void Monitor::Wake() { ::WakeConditionVariable(&parts_.changed); }

// The system's timer may round the nap up to its tick. Timed by the performance counter, which
// a change of the time of day does not move.
void Monitor::Nap(const bool& napping) {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  const LONGLONG until = now.QuadPart + frequency.QuadPart / 1000;
  while (napping) {
    ::QueryPerformanceCounter(&now);
    if (now.QuadPart >= until) break;
    const LONGLONG left = (until - now.QuadPart) * 1000 / frequency.QuadPart;
    const DWORD milliseconds = left > 0 ? static_cast<DWORD>(left) : 1;
    if (::SleepConditionVariableCS(&parts_.changed, &parts_.lock, milliseconds) == 0) break;
  }
}

}  // namespace tavmsg

// --- The thread's entry ----------------------------------------------------------------------

uint32_t TavMsgThread::State::Loop(void* argument) {
  auto* state = static_cast<State*>(argument);
  // The sink is called inside the apartment (single-threaded for the scene notifications), so
  // a host's apartment-bound objects may be used from its notifications.
  const HRESULT com = ::CoInitializeEx(nullptr, state->apartmentModel);
  const uint32_t code = state->Run();
  if (SUCCEEDED(com)) ::CoUninitialize();
  return code;
}
