// SMPTE timecodes of frame numbers, and clock times of milliseconds.
#ifndef TAVDV_TOOLS_TAVDV_TIMECODE_H_
#define TAVDV_TOOLS_TAVDV_TIMECODE_H_

#include <cstdint>
#include <string>

namespace tavdv {

// The SMPTE timecode of frame `frame` (counted from 00:00:00:00) at num/den frames per
// second. 30000/1001 gives drop-frame timecode ("HH:MM:SS;FF": frame labels 00 and 01 are
// skipped at the start of every minute except minutes divisible by ten); every other rate
// gives non-drop timecode ("HH:MM:SS:FF") at its rounded nominal rate.
std::string FrameToTimecode(int64_t frame, uint32_t num, uint32_t den);

// "HH:MM:SS.mmm"
std::string MillisecondsToClock(int64_t ms);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TIMECODE_H_
