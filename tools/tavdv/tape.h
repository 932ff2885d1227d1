// What the tape says, frame by frame: the metadata of every frame of a file read through the
// library, the recordings it holds (split where the recording date or time jumps, the
// recorded timecode is discontinuous or a recording start mark appears), and text for it.
#ifndef TAVDV_TOOLS_TAVDV_TAPE_H_
#define TAVDV_TOOLS_TAVDV_TAPE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dv_session.h"
#include "progress_bar.h"
#include "tavdv_metadata.h"

namespace tavdv {

// One frame as read: the codes of the raw read and of the metadata reader, and the record.
struct FrameFacts {
  uint32_t readCode = 0;
  uint32_t metaCode = 0;
  tavdv_frame_metadata meta = {};
  int64_t partialBytes = 0;  // a frame the file ends inside: the bytes it holds (never read)

  bool Damaged() const {
    return readCode != 0 || metaCode != 0 || partialBytes != 0 || meta.blank || meta.other_system ||
           meta.error_video_blocks != 0 || meta.concealed_video_blocks != 0 ||
           meta.audio_error_samples[0] != 0 || meta.audio_error_samples[1] != 0;
  }
};

// The facts of frames first..last (source frames, inclusive) of the session's file, read with
// ReadRawFrame; the bar, when given, shows the progress. While it reads, SIGINT and SIGTERM
// stop the reading: false then, with the frames read so far (their previous handlers come
// back afterwards).
bool ReadTape(const DvSession& session, int64_t first, int64_t last, ProgressBar* bar,
              std::vector<FrameFacts>* facts);

// Why a recording starts at a frame.
enum BreakReason : uint32_t {
  kBreakStartMark = 1,  // the frame carries a recording start mark
  kBreakTimecode = 2,   // the recorded timecode does not continue
  kBreakDateTime = 4,   // the recording date/time jumps by more than a frame and a second
};

struct RecordingBreak {
  int64_t frame;  // index into the facts (0 = their first frame)
  uint32_t reasons;
};

// Where recordings start after the first frame. A value that does not continue counts only
// when the next frame that carries one continues from it, so that one frame of damaged packs
// between two continuous neighbours is no break.
std::vector<RecordingBreak> FindRecordingBreaks(const std::vector<FrameFacts>& facts, bool is625);

struct Recording {
  int64_t first;  // indices into the facts, inclusive
  int64_t last;
  uint32_t reasons;  // why it starts (0 for the first)
};
// The recordings the breaks delimit; one when the facts hold frames but no break.
std::vector<Recording> Recordings(const std::vector<FrameFacts>& facts, bool is625);

// "01:00:00;00" (drop-frame) or "01:00:00:00"; "" when absent or implausible.
std::string TapeTimecode(const tavdv_timecode& tc);
// "2024-07-08 19:55:58", the date or the time alone when only one is known, "" for neither.
std::string RecordedText(const tavdv_datetime& when);
// The tape timecode of the first/last frame of [first, last] that carries a plausible one.
std::string FirstTapeTimecode(const std::vector<FrameFacts>& facts, int64_t first, int64_t last);
std::string LastTapeTimecode(const std::vector<FrameFacts>& facts, int64_t first, int64_t last);
// The recording date/time of the first/last frame of [first, last] that carries one.
std::string FirstRecorded(const std::vector<FrameFacts>& facts, int64_t first, int64_t last);
std::string LastRecorded(const std::vector<FrameFacts>& facts, int64_t first, int64_t last);
// What `tavdv info` shows of the tape: its first and last recorded timecode and recording
// date/time (of the first and last frames that carry one; "" for none) and its recordings.
struct TapeSummary {
  std::string firstTimecode, lastTimecode;
  std::string firstRecorded, lastRecorded;
  size_t recordings = 0;
};
// False when interrupted (see ReadTape).
bool SummarizeTape(const DvSession& session, TapeSummary* summary);

// Prints that a read was stopped by Ctrl-C and returns kExitInterrupted.
int FailInterrupted();

// "timecode jump, recording start mark" for a set of reasons; "" for none.
std::string BreakText(uint32_t reasons);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_TAPE_H_
