// Ctrl-C and the like: a run that can stop early asks for it while a StopOnInterrupt lives;
// otherwise the process ends, and the tool's temporary files go first (temporary_files.h).
#ifndef TAVDV_TOOLS_TAVDV_INTERRUPTS_H_
#define TAVDV_TOOLS_TAVDV_INTERRUPTS_H_

namespace tavdv {

// While one lives, Ctrl-C (and on POSIX SIGINT and SIGTERM) sets StopRequested() instead of
// ending the process. Creating one clears the request.
class StopOnInterrupt {
 public:
  StopOnInterrupt();
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
};

bool StopRequested();

// Makes an interrupt that ends the process remove the registered temporary files first.
// Idempotent.
void InstallInterruptCleanup();

// Removes a file from the interrupt's handler (a signal handler on POSIX): no allocation.
void RemoveFileAtInterrupt(const char* path);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_INTERRUPTS_H_
