// The capture a report of a tape is tested on: the three recordings of tape_capture.h with
// their damaged stretch (frames 40-44), a silent stretch (frames 62-81) and a scene cut inside
// the third recording (at frame 75).
#ifndef TAVDV_TESTS_SUPPORT_REPORT_CAPTURE_H_
#define TAVDV_TESTS_SUPPORT_REPORT_CAPTURE_H_

#include "tests/support/tape_capture.h"

namespace tapetest {

constexpr size_t kSilentFirst = 62, kSilentLast = 81, kCutFrame = 75;

Capture ReportCapture();

}  // namespace tapetest

#endif  // TAVDV_TESTS_SUPPORT_REPORT_CAPTURE_H_
