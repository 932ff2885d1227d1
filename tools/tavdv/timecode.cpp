// SMPTE timecodes.
#include "timecode.h"

#include <cstdio>

#include <tavdv/tavdv_tape.h>

namespace tavdv {

std::string FrameToTimecode(int64_t frame, uint32_t num, uint32_t den) {
  char text[32];
  return tavdv_frame_timecode(frame, num, den, text, sizeof text) == TAVDV_OK ? text : "";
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
