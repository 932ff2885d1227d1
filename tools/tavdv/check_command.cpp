// tavdv check: a damage report over the whole file from each frame's block statuses, audio
// error codes and packs, without decoding a picture.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "command_common.h"
#include "check_report.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "tape.h"
#include "text_format.h"

namespace tavdv {

namespace {

std::string Notes(const tavdv_tape_frame& f, int64_t partialBytes) {
  std::vector<std::string> notes;
  if (partialBytes != 0) {
    notes.push_back("partial frame: the file ends " + Counted(partialBytes, "byte") +
                    " into it (truncated)");
  }
  if (f.read_result != 0) notes.push_back("cannot be read (" + Hex(f.read_result) + ")");
  if (f.metadata_result == TAVDV_METADATA_E_NOT_DV) notes.push_back("not a DV frame");
  if (f.metadata.blank) notes.push_back("blank");
  if (f.metadata.other_system) {
    notes.push_back(std::string("a ") + (f.metadata.dsf ? "625/50" : "525/60") + " frame");
  }
  if (f.break_reasons != 0) notes.push_back("new recording: " + BreakText(f.break_reasons));
  std::string text;
  for (const std::string& n : notes) text += (text.empty() ? "" : "; ") + n;
  return text;
}

// A file cut inside a frame is damaged there: the partial frame joins the report as a damaged
// frame of its own, at the end of the frames read, and of the worst stretch when it is one.
void AddPartialFrame(int64_t frame, Tape* tape, tavdv_tape_summary* summary) {
  int64_t run = 1;  // the damaged frames the partial one ends
  for (size_t n = tape->frames.size(); n > 0 && tape->Damaged(n - 1); --n) ++run;
  tavdv_tape_frame partial = {};
  partial.frame = frame;
  partial.flags = TAVDV_TAPE_DAMAGED;
  tape->frames.push_back(partial);
  ++summary->frames;
  ++summary->damaged_frames;
  if (summary->worst_first < 0 || run > summary->worst_last - summary->worst_first + 1) {
    summary->worst_first = frame - run + 1;
    summary->worst_last = frame;
  }
}

// The recordings that start and the changes of TV system, in frame order.
std::vector<CheckEvent> FindEvents(const Tape& tape, bool is625) {
  std::vector<CheckEvent> events;
  for (const tavdv_tape_frame& f : tape.frames) {
    if (f.break_reasons != 0) {
      events.push_back({f.frame, "newRecording", "new recording: " + BreakText(f.break_reasons)});
    }
    if ((f.flags & TAVDV_TAPE_SYSTEM_CHANGE) != 0) {
      const bool frame625 = f.metadata.other_system ? !is625 : is625;
      events.push_back({f.frame, "systemChange",
                        std::string("system change to ") + (frame625 ? "625/50" : "525/60")});
    }
  }
  return events;
}

// The text report's lines above its frame table.
void PrintSummaryText(const DvSession& session, const tavdv_tape_summary& summary,
                      int64_t partialBytes, bool all) {
  const double share =
      summary.video_blocks == 0 ? 0.0 : 100.0 * summary.bad_video_blocks / summary.video_blocks;
  std::printf("%s: %s checked%s, %" PRId64 " damaged\n", session.Path().c_str(),
              Counted(summary.frames, "frame").c_str(),
              partialBytes > 0 ? " (the last one partial)" : "", summary.damaged_frames);
  if (session.Source().skippedBytes > 0) {
    std::printf("skipped: %s before the first whole frame (not checked)\n",
                Counted(session.Source().skippedBytes, "byte").c_str());
  }
  if (summary.worst_first >= 0) {
    std::printf("worst stretch: frames %" PRId64 " to %" PRId64 " (%" PRId64 " frame%s)\n",
                summary.worst_first, summary.worst_last,
                summary.worst_last - summary.worst_first + 1,
                summary.worst_last == summary.worst_first ? "" : "s");
  }
  std::printf("video blocks in error or concealed: %" PRIu64 " of %" PRIu64 " (%.3f%%)\n",
              summary.bad_video_blocks, summary.video_blocks, share);
  if (summary.bad_video_blocks != 0) {
    std::printf("by DIF sequence: %" PRIu64 " on the even ones, %" PRIu64 " on the odd ones\n",
                summary.even_sequence_video_errors, summary.odd_sequence_video_errors);
  }
  for (const std::string& note : {TimecodeNote(summary), CloggedHeadNote(summary)}) {
    if (!note.empty()) std::printf("note: %s\n", note.c_str());
  }
  if (summary.damaged_frames > 0 || all) {
    std::printf("frame      tape timecode  video errors  concealed  audio errors  notes\n");
  }
}

// One line per damaged frame (per frame with --all), as CSV or as the text table's rows.
void PrintFrameLines(const Tape& tape, const std::vector<std::string>& notes, bool csv, bool all) {
  for (size_t n = 0; n < tape.frames.size(); ++n) {
    const bool damaged = tape.Damaged(n);
    if (!damaged && !all) continue;
    const tavdv_frame_metadata& m = tape.frames[n].metadata;
    const std::string tc = TapeTimecode(m.timecode);
    if (csv) {
      std::printf("%zu,%s,%u,%u,%u,%u,%d,%s\n", n, CsvField(tc).c_str(), m.error_video_blocks,
                  m.concealed_video_blocks, m.audio_error_samples[0], m.audio_error_samples[1],
                  damaged ? 1 : 0, CsvField(notes[n]).c_str());
    } else {
      std::printf("%-9zu  %-13s  %12u  %9u  %5u / %-5u  %s\n", n, tc.empty() ? "-" : tc.c_str(),
                  m.error_video_blocks, m.concealed_video_blocks, m.audio_error_samples[0],
                  m.audio_error_samples[1], notes[n].c_str());
    }
  }
}

void PrintCheckText(const DvSession& session, const CheckReport& report, bool csv) {
  if (csv) {
    std::printf(
        "frame,timecode,video_error_blocks,concealed_blocks,audio_error_samples_1,"
        "audio_error_samples_2,damaged,notes\n");
  } else {
    PrintSummaryText(session, report.summary, report.trailingBytes, report.all);
  }
  PrintFrameLines(*report.tape, report.notes, csv, report.all);
  if (csv) return;
  for (const CheckEvent& e : report.events)
    std::printf("event at frame %" PRId64 ": %s\n", e.frame, e.what.c_str());
  if (report.summary.damaged_frames == 0) std::printf("no damage found\n");
}

}  // namespace

int RunCheck(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand(
      "check", argc, argv, first,
      {{"json", 0, false}, {"csv", 0, false}, {"xml", 0, false}, {"all", 0, false}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  if (args.Has("json") + args.Has("csv") + args.Has("xml") > 1) {
    return FailUsage("check", "--json, --csv and --xml exclude each other");
  }
  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const int64_t frames = session.WholeFrames();

  ProgressBar bar(StderrIsTerminal(), frames);
  Tape tape;
  const int read = ReadTape(session, 0, frames - 1, &bar, &tape);
  if (read != kExitOk) return read;
  bar.Finish();

  CheckReport report;
  report.events = FindEvents(tape, session.Video().is625 != 0);
  report.summary = tape.summary;
  report.trailingBytes = session.TrailingBytes();
  if (report.trailingBytes > 0) AddPartialFrame(frames, &tape, &report.summary);
  report.notes.reserve(tape.frames.size());
  for (size_t n = 0; n < tape.frames.size(); ++n) {
    const bool partial = report.trailingBytes > 0 && n + 1 == tape.frames.size();
    report.notes.push_back(Notes(tape.frames[n], partial ? report.trailingBytes : 0));
  }
  report.file = session.Path();
  report.tape = &tape;
  report.skippedBytes = session.Source().skippedBytes;
  report.all = args.Has("all");
  if (args.Has("json")) {
    PrintCheckJson(report);
  } else if (args.Has("xml")) {
    PrintCheckXml(report);
  } else {
    PrintCheckText(session, report, args.Has("csv"));
  }
  return report.summary.damaged_frames > 0 ? kExitDamageFound : kExitOk;
}

}  // namespace tavdv
