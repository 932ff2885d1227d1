// Positions in a file as a user writes them: a frame number ("374"), seconds ("12.5s"), a time
// from the file's start ("00:00:05", "0:01:02.500") or a timecode ("01:00:12;15", the tape's
// recorded timecode).
#ifndef TAVDV_TOOLS_TAVDV_FRAME_POSITION_H_
#define TAVDV_TOOLS_TAVDV_FRAME_POSITION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tape.h"

namespace tavdv {

struct Position {
  enum Kind { kFrame, kSeconds, kTimecode } kind = kFrame;
  int64_t frame = 0;                                          // kFrame
  double seconds = 0;                                         // kSeconds
  uint32_t hours = 0, minutes = 0, seconds2 = 0, frames = 0;  // kTimecode
};

// Parses text. False for anything else.
bool ParsePosition(const std::string& text, Position* position);

// The frame a position names in a file of num/den frames per second: seconds count from the
// file's start (the frame showing that instant); a timecode is the first frame whose recorded
// timecode it is, or, in a file without recorded timecodes, the timecode counted from
// 00:00:00:00 at its first frame. False (with *error) when no frame carries the timecode.
bool ResolvePosition(const Position& position, uint32_t num, uint32_t den,
                     const std::vector<tavdv_tape_frame>& facts, int64_t* frame,
                     std::string* error);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_FRAME_POSITION_H_
