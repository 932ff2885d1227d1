// Captures of several recordings for the tests of what the tape says: 525/60 frames of
// ntsc_48k.dv with the fixture writer's timecode and recording date packs.
#ifndef TAVDV_TESTS_SUPPORT_TAPE_CAPTURE_H_
#define TAVDV_TESTS_SUPPORT_TAPE_CAPTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"

namespace tapetest {

constexpr uint32_t kFrame = 120000;

// Frames of ntsc_48k.dv (30 of them) repeated, each run with a drop-frame timecode counted
// from its first label and a recording time advancing with the frames from its start.
struct Capture {
  std::vector<uint8_t> bytes;

  uint8_t* Frame(size_t n) { return bytes.data() + n * kFrame; }
  size_t Frames() const { return bytes.size() / kFrame; }
  void Append(size_t count, uint64_t firstTimecode, const dvfixture::DateTime& start);
  // Written to the scratch folder; the path.
  std::string Save(const std::string& name) const;
};

dvfixture::DateTime When(uint32_t year, uint32_t month, uint32_t day, uint32_t hours,
                         uint32_t minutes);

// Three recordings: 0-29 and 30-59 on different days with a continuing timecode, 60-89 after
// a timecode jump; frames 40-44 damaged (error and concealed blocks, audio errors, and packs
// unreadable in 43).
Capture ThreeRecordings();

}  // namespace tapetest

#endif  // TAVDV_TESTS_SUPPORT_TAPE_CAPTURE_H_
