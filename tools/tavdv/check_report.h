// The damage report of tavdv check as JSON and XML (the schema: docs/check-report.xsd): the
// summary, per frame the counts, flags and notes, per DIF sequence the block errors, and the
// events.
#ifndef TAVDV_TOOLS_TAVDV_CHECK_REPORT_H_
#define TAVDV_TOOLS_TAVDV_CHECK_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tape.h"

namespace tavdv {

struct CheckEvent {
  int64_t frame;
  std::string kind;  // "newRecording" or "systemChange"
  std::string what;  // "new recording: timecode jump", "system change to 625/50"
};

struct CheckReport {
  std::string file;
  const Tape* tape = nullptr;       // the frames, a partial last one included
  tavdv_tape_summary summary = {};  // with the partial frame
  int64_t trailingBytes = 0;
  int64_t skippedBytes = 0;        // before the first whole frame of a raw capture
  bool all = false;                // every frame, not only the damaged ones
  std::vector<std::string> notes;  // per frame of the tape
  std::vector<CheckEvent> events;
};

void PrintCheckJson(const CheckReport& report);
void PrintCheckXml(const CheckReport& report);

// "even 405, odd 0" and, when the errors lie on one head's tracks only, the note that says so
// ("" otherwise).
std::string CloggedHeadNote(const tavdv_tape_summary& summary);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_CHECK_REPORT_H_
