// Allocation-failure injection for the unit test binary: the non-throwing new (and new[]) and
// TavMemory's aligned allocation fail on the Nth call after arming.
#ifndef TAVDV_TESTS_DOUBLES_ALLOC_FAULTS_H_
#define TAVDV_TESTS_DOUBLES_ALLOC_FAULTS_H_

#include <cstdint>

namespace alloc_faults {

// The nth (1-based) non-throwing new from now on returns null; 0 disarms. Counts calls on
// every thread.
void FailNothrowNewAt(int nth);
// The nth TavAllocAligned from now on returns null; 0 disarms.
void FailAlignedAllocAt(int nth);
// Calls since the last arming (or Reset).
int NothrowNewCalls();
int AlignedAllocCalls();
void Reset();

// Arms for the scope, disarms at its end.
class ScopedNothrowNewFailure {
 public:
  explicit ScopedNothrowNewFailure(int nth) { FailNothrowNewAt(nth); }
  ~ScopedNothrowNewFailure() { FailNothrowNewAt(0); }
};
class ScopedAlignedAllocFailure {
 public:
  explicit ScopedAlignedAllocFailure(int nth) { FailAlignedAllocAt(nth); }
  ~ScopedAlignedAllocFailure() { FailAlignedAllocAt(0); }
};

}  // namespace alloc_faults

#endif  // TAVDV_TESTS_DOUBLES_ALLOC_FAULTS_H_
