// Reading a file's tape through the library, and the tool's text for it.
#include "tape.h"

#include <memory>
#include <vector>

#include "counted.h"
#include "interrupts.h"
#include "messages.h"

namespace tavdv {

namespace {

int OnProgress(void* context, uint32_t progress) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (bar != nullptr) bar->Update(progress, progress == TAVDV_PROGRESS_FULL);
  return StopRequested() ? 1 : 0;
}

struct TapeFree {
  void operator()(tavdv_tape* tape) const { tavdv_free_tape(tape); }
};

}  // namespace

int FailInterrupted() {
  PrintError("stopped by Ctrl-C");
  return kExitInterrupted;
}

namespace {

using TapePtr = std::unique_ptr<tavdv_tape, TapeFree>;

// The library's tape of frames first..last; an exit code as ReadTape's.
int ReadLibraryTape(const DvSession& session, int64_t first, int64_t last, ProgressBar* bar,
                    TapePtr* tape) {
  tavdv_decoder* handle = nullptr;
  const uint32_t opened = session.TapeHandle(&handle);
  if (opened != TAVDV_OK) return FailWithResult(session.Path(), opened);
  const StopOnInterrupt stopOnInterrupt;
  tavdv_tape* read = nullptr;
  const tavdv_result rc = tavdv_read_tape(handle, first, last, OnProgress, bar, &read);
  tape->reset(read);
  if (rc == TAVDV_E_STOPPED) {
    if (bar != nullptr) bar->Finish();
    return FailInterrupted();
  }
  if (rc != TAVDV_OK) return FailWithResult(session.Path() + ": cannot read the tape", rc);
  return kExitOk;
}

}  // namespace

int ReadTape(const DvSession& session, int64_t first, int64_t last, ProgressBar* bar, Tape* out) {
  *out = Tape();
  if (last < first) return kExitOk;
  TapePtr tape;
  const int read = ReadLibraryTape(session, first, last, bar, &tape);
  if (read != kExitOk) return read;
  const int64_t count = tavdv_tape_frame_count(tape.get());
  out->frames.resize(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    static_cast<void>(tavdv_tape_get_frame(tape.get(), i, &out->frames[static_cast<size_t>(i)]));
  }
  size_t recordings = 0;
  static_cast<void>(tavdv_tape_recordings(tape.get(), nullptr, 0, &recordings));
  out->recordings.resize(recordings);
  static_cast<void>(
      tavdv_tape_recordings(tape.get(), out->recordings.data(), recordings, &recordings));
  static_cast<void>(tavdv_tape_get_summary(tape.get(), &out->summary));
  return kExitOk;
}

int ReadSubtitles(const DvSession& session, uint32_t kind, ProgressBar* bar, std::string* srt,
                  size_t* cues) {
  TapePtr tape;
  const int read = ReadLibraryTape(session, 0, session.WholeFrames() - 1, bar, &tape);
  if (read != kExitOk) return read;
  size_t length = 0;
  static_cast<void>(tavdv_tape_subtitles(tape.get(), kind, nullptr, 0, &length));
  std::vector<char> text(length + 1);
  const tavdv_result rc = tavdv_tape_subtitles(tape.get(), kind, text.data(), text.size(), &length);
  if (rc != TAVDV_OK) return FailWithResult(session.Path() + ": cannot make the subtitles", rc);
  srt->assign(text.data(), length);
  *cues = 0;
  for (size_t at = srt->find(" --> "); at != std::string::npos; at = srt->find(" --> ", at + 1)) {
    ++*cues;
  }
  return kExitOk;
}

std::string TapeTimecode(const tavdv_timecode& tc) {
  char text[16];
  return tavdv_format_timecode(&tc, text, sizeof text) == TAVDV_OK ? text : "";
}

std::string RecordedText(const tavdv_datetime& when) {
  char text[32];
  return tavdv_format_datetime(&when, text, sizeof text) == TAVDV_OK ? text : "";
}

int SummarizeTape(const DvSession& session, TapeSummary* out) {
  const int64_t frames = session.WholeFrames();
  ProgressBar bar(StderrIsTerminal(), frames);
  Tape tape;
  const int read = ReadTape(session, 0, frames - 1, &bar, &tape);
  if (read != kExitOk) return read;
  bar.Finish();
  TapeSummary& summary = *out;
  summary = TapeSummary();
  // The first and last values of the tape: of the first recording that carries one.
  for (const tavdv_recording& r : tape.recordings) {
    if (summary.firstTimecode.empty()) summary.firstTimecode = TapeTimecode(r.timecode_in);
    if (summary.firstRecorded.empty()) summary.firstRecorded = RecordedText(r.recorded_first);
  }
  for (auto r = tape.recordings.rbegin(); r != tape.recordings.rend(); ++r) {
    if (summary.lastTimecode.empty()) summary.lastTimecode = TapeTimecode(r->timecode_out);
    if (summary.lastRecorded.empty()) summary.lastRecorded = RecordedText(r->recorded_last);
  }
  summary.recordings = tape.recordings.size();
  summary.timecodeState = tape.summary.timecode;
  return kExitOk;
}

std::string TimecodeNote(const tavdv_tape_summary& s) {
  switch (s.timecode) {
    case TAVDV_TIMECODE_ABSENT:
      return "the tape's timecode is absent; recordings are told by start marks and dates";
    case TAVDV_TIMECODE_FROZEN:
      return "the tape's timecode stands still on every frame that carries one; recordings are "
             "told by start marks and dates";
    case TAVDV_TIMECODE_PARTLY: {
      std::string text = "the tape's timecode is";
      if (s.frames_without_timecode != 0) {
        text += " absent on " + Counted(s.frames_without_timecode, "frame");
      }
      if (s.frames_frozen_timecode != 0) {
        text += std::string(s.frames_without_timecode != 0 ? " and" : "") + " standing still on " +
                Counted(s.frames_frozen_timecode, "frame");
      }
      return text;
    }
    default:
      return "";
  }
}

std::string BreakText(uint32_t reasons) {
  std::string text;
  auto add = [&](uint32_t bit, const char* what) {
    if ((reasons & bit) == 0) return;
    if (!text.empty()) text += ", ";
    text += what;
  };
  add(TAVDV_BREAK_START_MARK, "recording start mark");
  add(TAVDV_BREAK_TIMECODE, "timecode jump");
  add(TAVDV_BREAK_DATE_TIME, "date/time jump");
  return text;
}

}  // namespace tavdv
