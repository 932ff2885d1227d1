// The thread layer over Win32 threads of the runtime (_beginthreadex). A suspended thread is
// created with CREATE_SUSPENDED; it runs its body once resumed, or ends without running it when
// it is cancelled (terminate, or its handle closed before any resume): the cancel marks the
// record and resumes the thread, which sees the mark first thing. So no thread is ever killed
// from outside, and the runtime's per-thread data is freed as on any thread end. The record is
// shared by the handle and the thread and freed by the last of the two.
#include "platform/tav_thread.h"

#include <process.h>
#include <windows.h>

#include <new>

namespace {

enum Gate : LONG { kSuspended = 0, kResumed = 1, kCancelled = 2 };

}  // namespace

struct TavThread {
  TavThreadProc proc = nullptr;
  void* argument = nullptr;
  HANDLE handle = nullptr;
  unsigned id = 0;
  volatile LONG gate = kSuspended;
  volatile LONG references = 2;  // the handle and the thread
  uint32_t cancelledExitCode = 0;
};

namespace {

void Unreference(TavThread* t) {
  if (::InterlockedDecrement(&t->references) == 0) delete t;
}

unsigned __stdcall ThreadMain(void* argument) {
  auto* t = static_cast<TavThread*>(argument);
  // A thread runs only once resumed, so the gate is settled here: resumed or cancelled.
  const bool run = ::InterlockedCompareExchange(&t->gate, kResumed, kResumed) == kResumed;
  const uint32_t code = run ? t->proc(t->argument) : t->cancelledExitCode;
  Unreference(t);
  return code;
}

// Moves a suspended thread to cancelled and lets it run to its end. False if it had been
// resumed or cancelled already.
bool Cancel(TavThread* t, uint32_t exitCode) {
  t->cancelledExitCode = exitCode;
  if (::InterlockedCompareExchange(&t->gate, kCancelled, kSuspended) != kSuspended) return false;
  ::ResumeThread(t->handle);
  return true;
}

}  // namespace

TavThreadHandle TavCreateThread(TavThreadProc proc, void* argument, bool suspended) {
  if (proc == nullptr) return nullptr;
  auto* t = new (std::nothrow) TavThread();
  if (t == nullptr) return nullptr;
  t->proc = proc;
  t->argument = argument;
  t->gate = suspended ? kSuspended : kResumed;
  // Always created suspended, so that the handle is stored before the thread can look at it.
  const uintptr_t handle = ::_beginthreadex(nullptr, 0, ThreadMain, t, CREATE_SUSPENDED, &t->id);
  if (handle == 0) {
    delete t;
    return nullptr;
  }
  // _beginthreadex gives the thread's HANDLE as an integer: the cast is its documented use.
  t->handle = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
  if (!suspended) ::ResumeThread(t->handle);
  return t;
}

void TavSetThreadPriority(TavThreadHandle t, int priority) {
  // The host's value is a Win32 priority; one the system does not know leaves it at normal.
  if (t != nullptr) ::SetThreadPriority(t->handle, priority);
}

bool TavResumeThread(TavThreadHandle t) {
  if (t == nullptr) return false;
  if (::InterlockedCompareExchange(&t->gate, kResumed, kSuspended) != kSuspended) return false;
  return ::ResumeThread(t->handle) != static_cast<DWORD>(-1);
}

uint32_t TavWaitForThread(TavThreadHandle t) {
  if (t == nullptr) return 0;
  ::WaitForSingleObject(t->handle, INFINITE);
  DWORD code = 0;
  ::GetExitCodeThread(t->handle, &code);
  return code;
}

void TavTerminateThread(TavThreadHandle t, uint32_t exitCode) {
  if (t != nullptr) Cancel(t, exitCode);
}

void TavCloseThreadHandle(TavThreadHandle t) {
  if (t == nullptr) return;
  Cancel(t, 0);
  ::CloseHandle(t->handle);
  Unreference(t);
}

bool TavIsCurrentThread(TavThreadHandle t) {
  return t != nullptr && t->id == ::GetCurrentThreadId();
}
