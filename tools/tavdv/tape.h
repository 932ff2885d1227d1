// What the tape says, frame by frame, as the library reads it (tavdv_tape.h): the metadata
// and flags of every frame of a range, the recordings it holds and the damage summary, and
// the tool's text for them.
#ifndef TAVDV_TOOLS_TAVDV_TAPE_H_
#define TAVDV_TOOLS_TAVDV_TAPE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dv_session.h"
#include "progress_bar.h"
#include <tavdv/tavdv_tape.h>

namespace tavdv {

// A range of the file's frames as read.
struct Tape {
  std::vector<tavdv_tape_frame> frames;  // frames[0] is the range's first frame
  std::vector<tavdv_recording> recordings;
  tavdv_tape_summary summary = {};

  bool Damaged(size_t index) const { return (frames[index].flags & TAVDV_TAPE_DAMAGED) != 0; }
};

// Reads frames first..last (source frames, inclusive) of the session's file; the bar, when
// given, shows the progress. While it reads, SIGINT and SIGTERM stop the reading (their
// previous handlers come back afterwards). kExitOk, kExitInterrupted (with the message
// printed) or another exit code after a message.
int ReadTape(const DvSession& session, int64_t first, int64_t last, ProgressBar* bar, Tape* tape);

// The SRT text of the whole file's subtitles of kind (TAVDV_SUBTITLES_*) and how many cues it
// holds. An exit code as ReadTape's.
int ReadSubtitles(const DvSession& session, uint32_t kind, ProgressBar* bar, std::string* srt,
                  size_t* cues);

// "01:00:00;00" (drop-frame) or "01:00:00:00"; "" when absent or implausible.
std::string TapeTimecode(const tavdv_timecode& tc);
// "2024-07-08 19:55:58", the date or the time alone when only one is known, "" for neither.
std::string RecordedText(const tavdv_datetime& when);

// What `tavdv info` shows of the tape: its first and last recorded timecode and recording
// date/time (of the first and last frames that carry one; "" for none), its recordings and
// the state of its timecode.
struct TapeSummary {
  std::string firstTimecode, lastTimecode;
  std::string firstRecorded, lastRecorded;
  size_t recordings = 0;
  uint32_t timecodeState = TAVDV_TIMECODE_RUNNING;
};
// An exit code as ReadTape's.
int SummarizeTape(const DvSession& session, TapeSummary* summary);

// "the tape's timecode stands still (...)": the note on a timecode that is frozen, absent or
// partly so, "" for a running one.
std::string TimecodeNote(const tavdv_tape_summary& summary);

// Prints that a read was stopped by Ctrl-C and returns kExitInterrupted.
int FailInterrupted();

// "timecode jump, recording start mark" for a set of reasons; "" for none.
std::string BreakText(uint32_t reasons);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TAPE_H_
