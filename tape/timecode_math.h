// Arithmetic on the tape's own clocks: frames a recorded timecode names, seconds of a
// recording date and time, and the text of both.
#ifndef TAVDV_TAPE_TIMECODE_MATH_H_
#define TAVDV_TAPE_TIMECODE_MATH_H_

#include <cstdint>
#include <string>

#include "interface/tavdv_metadata.h"

namespace tavtape {

constexpr int64_t kNoCount = INT64_MIN;

// Frames since 00:00:00:00 that a timecode label names (drop-frame labels skip 00 and 01 at
// every minute but each tenth); kNoCount when absent or implausible.
int64_t TimecodeCount(const tavdv_timecode& tc, bool is625);

// True when a timecode count b, frames later than a, follows it, also across midnight.
// perLabel: frames that carry each label (2 for 720-line pictures, whose timecode counts
// frame pairs), so that a label steps by frames / perLabel rounded either way.
bool TimecodeContinues(int64_t a, int64_t b, int64_t frames, bool is625, int64_t perLabel = 1);

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);

// Seconds of the recording date and time; false when either is unknown.
bool RecordedSeconds(const tavdv_datetime& when, double framePeriod, double* seconds);

// "01:00:00;00" or "01:00:00:00"; "" when absent or implausible.
std::string TimecodeText(const tavdv_timecode& tc);
// "2024-07-08 19:55:58", the date or the time alone, "" for neither.
std::string DateTimeText(const tavdv_datetime& when);
// The timecode of frame n counted from 00:00:00:00 (drop-frame at 30000/1001 and 60000/1001).
std::string FrameTimecodeText(int64_t frame, uint32_t num, uint32_t den);

}  // namespace tavtape

#endif  // TAVDV_TAPE_TIMECODE_MATH_H_
