// Writes the capture the report's browser test renders: the three recordings of the tape tests
// (tests/support/tape_capture.h) with their damaged stretch, a silent stretch, and a scene cut
// inside the third recording.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"

namespace {

// Frames 62-81: every sample slot of both channels zero.
void Silence(tapetest::Capture* c) {
  for (size_t f = 62; f <= 81; ++f) {
    for (uint32_t half = 0; half < 2; ++half) {
      for (uint32_t n = 0; n < 1620; ++n) {
        std::memset(c->Frame(f) + dvfixture::SampleOffset(false, 16, half, n), 0, 2);
      }
    }
  }
}

// Frames 75-89 show the picture of scene_cuts.dv (its frame 50): its video blocks (those of each DIF
// sequence's groups of 16 after the 6 header, subcode and VAUX blocks but the first, audio)
// copied over, the packs and audio kept.
void CutTo(tapetest::Capture* c) {
  const std::vector<uint8_t> other = testpaths::ReadAll(testpaths::TestData("scene_cuts.dv"));
  for (size_t f = 75; f <= 89; ++f) {
    for (size_t block = 0; block < 1500; ++block) {
      const size_t inSequence = block % 150;
      if (inSequence < 6 || (inSequence - 6) % 16 == 0) continue;
      std::memcpy(c->Frame(f) + block * 80, other.data() + 50 * tapetest::kFrame + block * 80, 80);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.dv\n", argv[0]);
    return 2;
  }
  tapetest::Capture c = tapetest::ThreeRecordings();
  Silence(&c);
  CutTo(&c);
  testpaths::WriteAll(argv[1], c.bytes);
  return 0;
}
