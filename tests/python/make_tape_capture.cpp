// Writes the capture of three recordings (tests/support/tape_capture.h) to a path, for the
// tests of hosts that cannot build it themselves (the Python module's).
#include <cstdio>
#include <string>

#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.dv\n", argv[0]);
    return 2;
  }
  testpaths::WriteAll(argv[1], tapetest::ThreeRecordings().bytes);
  return 0;
}
