#include "tests/support/report_capture.h"

#include <cstring>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/test_paths.h"

namespace tapetest {

namespace {

// Every sample slot of both channels zero.
void Silence(Capture* c, size_t first, size_t last) {
  for (size_t f = first; f <= last; ++f) {
    for (uint32_t half = 0; half < 2; ++half) {
      for (uint32_t n = 0; n < 1620; ++n) {
        std::memset(c->Frame(f) + dvfixture::SampleOffset(false, 16, half, n), 0, 2);
      }
    }
  }
}

// From frame `from` on, the picture of scene_cuts.dv's frame 50: its video blocks (those of
// each DIF sequence's groups of 16 after the 6 header, subcode and VAUX blocks, but the first of
// each group, audio) copied over; packs and audio kept.
void CutTo(Capture* c, size_t from) {
  const std::vector<uint8_t> other = testpaths::ReadAll(testpaths::TestData("scene_cuts.dv"));
  const uint8_t* picture = other.data() + 50 * kFrame;
  for (size_t f = from; f < c->Frames(); ++f) {
    for (size_t block = 0; block < kFrame / 80; ++block) {
      const size_t inSequence = block % 150;
      if (inSequence < 6 || (inSequence - 6) % 16 == 0) continue;
      std::memcpy(c->Frame(f) + block * 80, picture + block * 80, 80);
    }
  }
}

}  // namespace

Capture ReportCapture() {
  Capture c = ThreeRecordings();
  Silence(&c, kSilentFirst, kSilentLast);
  CutTo(&c, kCutFrame);
  return c;
}

}  // namespace tapetest
