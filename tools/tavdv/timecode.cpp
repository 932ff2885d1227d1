// SMPTE timecodes.
#include "timecode.h"

#include <cstdio>

namespace tavdv {

namespace {

std::string Format(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames, char sep) {
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%02lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds), sep,
                static_cast<long long>(frames));
  return text;
}

}  // namespace

std::string FrameToTimecode(int64_t frame, uint32_t num, uint32_t den) {
  if (frame < 0) frame = 0;
  if (den == 0) den = 1;
  const bool dropFrame = num == 30000 && den == 1001;
  int64_t fps = (static_cast<int64_t>(num) + den / 2) / den;
  if (fps <= 0) fps = 1;
  int64_t label = frame;
  if (dropFrame) {
    // 17982 frames in ten minutes, 1798 in each minute that drops two labels.
    const int64_t tens = frame / 17982;
    const int64_t rest = frame % 17982;
    label += 18 * tens;
    if (rest >= 2) label += 2 * ((rest - 2) / 1798);
  }
  const int64_t frames = label % fps;
  const int64_t totalSeconds = label / fps;
  return Format(totalSeconds / 3600, (totalSeconds / 60) % 60, totalSeconds % 60, frames,
                dropFrame ? ';' : ':');
}

std::string MillisecondsToClock(int64_t ms) {
  if (ms < 0) ms = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>((ms / 60000) % 60),
                static_cast<long long>((ms / 1000) % 60), static_cast<long long>(ms % 1000));
  return text;
}

}  // namespace tavdv
