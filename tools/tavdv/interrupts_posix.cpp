// Interrupts on POSIX systems: signals.
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "interrupts.h"
#include "temporary_files.h"

namespace tavdv {

namespace {

// Set from the signal handler, read by the run: a lock-free atomic is safe in both.
std::atomic<int> gStopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be signal-safe");
std::atomic<bool> gCleanupInstalled{false};

// The actions StopOnInterrupt replaced, innermost first restored; runs do not nest deeper.
constexpr int kDepth = 4;
struct sigaction gOldInt[kDepth];
struct sigaction gOldTerm[kDepth];
int gDepth = 0;

extern "C" void OnStopSignal(int) { gStopRequested.store(1); }

extern "C" void RemoveTemporariesAndDie(int signal) {
  RemoveRegisteredTemporaries();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

StopOnInterrupt::StopOnInterrupt() {
  gStopRequested.store(0);
  if (gDepth >= kDepth) return;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &gOldInt[gDepth]);
  sigaction(SIGTERM, &action, &gOldTerm[gDepth]);
  ++gDepth;
}

StopOnInterrupt::~StopOnInterrupt() {
  if (gDepth == 0) return;
  --gDepth;
  sigaction(SIGINT, &gOldInt[gDepth], nullptr);
  sigaction(SIGTERM, &gOldTerm[gDepth], nullptr);
}

bool StopRequested() { return gStopRequested.load() != 0; }

// Only where the signal would end the process: a handler of the tool's own (a run that stops
// on Ctrl-C) or an ignored signal is left alone.
void InstallInterruptCleanup() {
  if (gCleanupInstalled.exchange(true)) return;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action = {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

void RemoveFileAtInterrupt(const char* path) { ::unlink(path); }

}  // namespace tavdv
