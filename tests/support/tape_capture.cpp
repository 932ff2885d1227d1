// The test captures of several recordings.
#include "tests/support/tape_capture.h"

#include "tests/support/test_paths.h"

namespace tapetest {

void Capture::Append(size_t count, uint64_t firstTimecode, const dvfixture::DateTime& start) {
  static const std::vector<uint8_t> source = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  const size_t sourceFrames = source.size() / kFrame;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = Frames();
    bytes.insert(bytes.end(),
                 source.begin() + static_cast<std::ptrdiff_t>((n % sourceFrames) * kFrame),
                 source.begin() + static_cast<std::ptrdiff_t>((n % sourceFrames + 1) * kFrame));
    dvfixture::WriteTimecode(Frame(n), false,
                             dvfixture::TimecodeAfter(firstTimecode + i, false, true));
    dvfixture::WriteRecordingDateTime(
        Frame(n), false, dvfixture::AddSeconds(start, static_cast<uint32_t>(i * 1001 / 30000)),
        dvfixture::kBoth);
  }
}

std::string Capture::Save(const std::string& name) const {
  std::string path = testpaths::Scratch(name);
  testpaths::WriteAll(path, bytes);
  return path;
}

dvfixture::DateTime When(uint32_t year, uint32_t month, uint32_t day, uint32_t hours,
                         uint32_t minutes) {
  dvfixture::DateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.hours = hours;
  d.minutes = minutes;
  return d;
}

Capture ThreeRecordings() {
  Capture c;
  c.Append(30, 0, When(2024, 7, 8, 19, 55));
  c.Append(30, 30, When(2024, 7, 10, 9, 0));
  c.Append(30, 107892, When(2024, 7, 12, 14, 30));  // 01:00:00;00
  for (uint32_t s = 0; s < 5; ++s) dvfixture::WriteVideoStatus(c.Frame(40), s, 3, 0xF);
  dvfixture::WriteVideoStatus(c.Frame(41), 2, 100, 0xA);
  dvfixture::WriteErrorSample(c.Frame(42), false, 16, 1, 77);
  dvfixture::WriteVideoStatus(c.Frame(43), 0, 0, 0x7);
  for (uint8_t type : {0x13, 0x62, 0x63})
    dvfixture::RemovePacks(c.Frame(43), false, type, dvfixture::kBoth);
  for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(c.Frame(44), 9, n, 0x2);
  return c;
}

}  // namespace tapetest
