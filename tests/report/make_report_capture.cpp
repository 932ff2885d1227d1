// Writes the capture the report's browser test renders (tests/support/report_capture.h).
#include <cstdio>

#include "tests/support/report_capture.h"
#include "tests/support/test_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.dv\n", argv[0]);
    return 2;
  }
  testpaths::WriteAll(argv[1], tapetest::ReportCapture().bytes);
  return 0;
}
