// tavdv scenes: the library's scene detection and the tape's recordings, printed as a table,
// JSON or CSV, and optionally drawn as a contact sheet.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "cadence_report.h"
#include "command_common.h"
#include "commands.h"
#include "contact_sheet.h"
#include "counted.h"
#include "frame_position.h"
#include "messages.h"
#include "output_checks.h"
#include "output_file.h"
#include "progress_bar.h"
#include "scene_bounds.h"
#include "scene_run.h"
#include "tape.h"
#include "text_format.h"
#include "timecode.h"

namespace tavdv {

namespace {

constexpr int64_t kDefaultSensitivity = 5;

struct SceneRow {
  int64_t frame;
  int64_t length;
  std::string timecode;      // of the position in the file, counted from 00:00:00:00
  std::string tapeTimecode;  // recorded on the tape, "" when the frame carries none
  std::string tapeEndTimecode;
  bool recordingStart;
};

struct Rate {
  uint32_t num;
  uint32_t den;
  double Seconds(int64_t frames) const { return static_cast<double>(frames) * den / num; }
  int64_t Milliseconds(int64_t frames) const {
    return static_cast<int64_t>(std::llround(Seconds(frames) * 1000));
  }
  std::string Clock(int64_t frames) const { return MillisecondsToClock(Milliseconds(frames)); }
  // Seconds with three decimals, rounded as Clock rounds them.
  std::string SecondsText(int64_t frames) const {
    const int64_t ms = Milliseconds(frames);
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
  }
};

void PrintTable(const DvSession& s, const std::vector<SceneRow>& rows, int64_t from, int64_t to,
                uint32_t sensitivity, const std::string& by, const Rate& rate) {
  std::printf("%s: frames %" PRId64 " to %" PRId64 ", sensitivity %u, by %s: %zu scene%s\n",
              s.Path().c_str(), from, to, sensitivity, by.c_str(), rows.size(),
              rows.size() == 1 ? "" : "s");
  std::printf("scene  first frame  timecode     tape timecode  length\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::printf("%5zu  %11" PRId64 "  %s  %-13s  %7" PRId64 " %s (%.2f s)%s\n", i + 1,
                rows[i].frame, rows[i].timecode.c_str(),
                rows[i].tapeTimecode.empty() ? "-" : rows[i].tapeTimecode.c_str(), rows[i].length,
                rows[i].length == 1 ? "frame " : "frames", rate.Seconds(rows[i].length),
                rows[i].recordingStart && rows[i].frame > 0 ? "  new recording" : "");
  }
}

void PrintJson(const DvSession& s, const std::vector<SceneRow>& rows, int64_t from, int64_t to,
               uint32_t sensitivity, const std::string& by, int64_t minLength, const Rate& rate) {
  std::printf("{\n  \"file\": %s,\n", JsonString(s.Path()).c_str());
  std::printf("  \"from\": %" PRId64 ",\n  \"to\": %" PRId64 ",\n  \"sensitivity\": %u,\n", from,
              to, sensitivity);
  std::printf("  \"by\": \"%s\",\n  \"minLength\": %" PRId64 ",\n", by.c_str(), minLength);
  std::printf("  \"frameRate\": {\"num\": %u, \"den\": %u},\n", rate.num, rate.den);
  std::printf("  \"scenes\": [");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::printf("%s\n    {\"scene\": %zu, \"frame\": %" PRId64
                ", \"timecode\": \"%s\", "
                "\"tapeTimecode\": %s, \"length\": %" PRId64 ", \"recordingStart\": %s}",
                i == 0 ? "" : ",", i + 1, rows[i].frame, rows[i].timecode.c_str(),
                rows[i].tapeTimecode.empty() ? "null" : JsonString(rows[i].tapeTimecode).c_str(),
                rows[i].length, rows[i].recordingStart ? "true" : "false");
  }
  std::printf("%s]\n}\n", rows.empty() ? "" : "\n  ");
}

// The columns scene lists are commonly imported with; times of the file's positions, the end
// frame inclusive and the end time where the scene's last frame ends.
void PrintCsv(const std::vector<SceneRow>& rows, const Rate& rate) {
  std::printf(
      "Scene Number,Start Frame,Start Timecode,Start Time (seconds),End Frame,"
      "End Timecode,End Time (seconds),Length (frames),Length (timecode),"
      "Length (seconds),Start Tape Timecode,End Tape Timecode\n");
  for (size_t i = 0; i < rows.size(); ++i) {
    const SceneRow& r = rows[i];
    const int64_t end = r.frame + r.length;
    std::printf("%zu,%" PRId64 ",%s,%s,%" PRId64 ",%s,%s,%" PRId64 ",%s,%s,%s,%s\n", i + 1, r.frame,
                rate.Clock(r.frame).c_str(), rate.SecondsText(r.frame).c_str(), end - 1,
                rate.Clock(end).c_str(), rate.SecondsText(end).c_str(), r.length,
                rate.Clock(r.length).c_str(), rate.SecondsText(r.length).c_str(),
                CsvField(r.tapeTimecode).c_str(), CsvField(r.tapeEndTimecode).c_str());
  }
}

// The recorded timecode of one frame, "" when it carries none.
std::string TapeTimecodeOf(const DvSession& s, int64_t frame) {
  Tape one;
  if (ReadTape(s, frame, frame, nullptr, &one) != kExitOk || one.frames.empty()) return "";
  const tavdv_tape_frame& f = one.frames[0];
  return f.read_result != 0 || f.metadata_result != 0 ? "" : TapeTimecode(f.metadata.timecode);
}

bool ReadPositionOption(const ParsedArgs& args, const char* name, Position* position,
                        std::string* error) {
  if (!args.Has(name)) return true;
  if (ParsePosition(args.Get(name), position)) return true;
  *error = std::string("--") + name +
           ": expected a frame number, seconds (12.5s), a time (HH:MM:SS[.ms]) or a timecode "
           "(HH:MM:SS:FF), got '" +
           args.Get(name) + "'";
  return false;
}

// Rows found over source frames, told in film frames: each scene starts at the film frame that
// shows its first source frame; scenes that start within one film frame become one.
std::vector<SceneRow> ToFilmFrames(const CadencePlan& plan, const std::vector<SceneRow>& rows,
                                   int64_t from, int64_t to, const Rate& rate) {
  std::vector<SceneRow> film;
  for (const SceneRow& row : rows) {
    const int64_t served = film.empty() ? from : plan.ServedFrame(row.frame);
    if (served < 0 || served > to || (!film.empty() && served <= film.back().frame)) continue;
    SceneRow moved = row;
    moved.frame = served;
    moved.timecode = FrameToTimecode(served, rate.num, rate.den);
    film.push_back(moved);
  }
  for (size_t i = 0; i < film.size(); ++i) {
    film[i].length = (i + 1 < film.size() ? film[i + 1].frame : to + 1) - film[i].frame;
  }
  return film;
}

// What the user asked for, read and checked before the file is opened.
struct ScenesRequest {
  int64_t sensitivity = kDefaultSensitivity;
  int64_t minLength = 1;
  Position fromAt;
  Position toAt;
  std::string by;
  PulldownChoice pulldown;
};

int ReadScenesRequest(const ParsedArgs& args, ScenesRequest* request) {
  std::string error;
  const int64_t big = std::numeric_limits<int64_t>::max() / 4;
  if (!OptionInt64(args, "sensitivity", 0, 10, &request->sensitivity, &error) ||
      !OptionInt64(args, "min-length", 1, big, &request->minLength, &error) ||
      !ReadPositionOption(args, "from", &request->fromAt, &error) ||
      !ReadPositionOption(args, "to", &request->toAt, &error)) {
    return FailUsage("scenes", error);
  }
  request->by = args.Get("by", "both");
  const std::string& by = request->by;
  if (by != "content" && by != "recordings" && by != "both") {
    return FailUsage("scenes", "--by: expected content, recordings or both, got '" + by + "'");
  }
  if (args.Has("json") && args.Has("csv"))
    return FailUsage("scenes", "--json and --csv exclude each other");
  if (args.Has("sheet") && args.Get("sheet").empty())
    return FailUsage("scenes", "--sheet needs a file name");
  if (!ReadPulldown(args, &request->pulldown, &error)) return FailUsage("scenes", error);
  return kContinue;
}

bool IsTimecodeOption(const ParsedArgs& args, const char* name, const Position& at) {
  return args.Has(name) && at.kind == Position::kTimecode;
}

// Resolves one of --from and --to into *frame (left as it is when the option is absent).
bool ResolvePositionOption(const ParsedArgs& args, const char* name, const Position& at,
                           const Rate& rate, const Tape& all, int64_t* frame) {
  std::string error;
  if (!args.Has(name) || ResolvePosition(at, rate.num, rate.den, all.frames, frame, &error)) {
    return true;
  }
  PrintError(std::string("--") + name + " " + args.Get(name) + ": " + error);
  return false;
}

// The frames --from and --to name, in the frames the command serves (film frames under
// pulldown removal), checked against the file.
int ResolveSceneRange(const ParsedArgs& args, const ScenesRequest& request,
                      const DvSession& session, const Rate& rate, int64_t* from, int64_t* to) {
  const bool fromTimecode = IsTimecodeOption(args, "from", request.fromAt);
  const bool toTimecode = IsTimecodeOption(args, "to", request.toAt);
  // A timecode names a frame by the tape's own timecode: that needs the whole file's.
  Tape all;
  if (fromTimecode || toTimecode) {
    const int read = ReadTape(session, 0, session.WholeFrames() - 1, nullptr, &all);
    if (read != kExitOk) return read;
  }
  const int64_t frames = session.ServedFrames();
  *from = 0;
  *to = frames - 1;
  if (!ResolvePositionOption(args, "from", request.fromAt, rate, all, from) ||
      !ResolvePositionOption(args, "to", request.toAt, rate, all, to)) {
    return kExitUsage;
  }
  // A tape timecode names a source frame.
  if (session.PulldownActive() && fromTimecode) *from = session.Plan().ServedFrame(*from);
  if (session.PulldownActive() && toTimecode) *to = session.Plan().ServedFrame(*to);
  if (*from >= frames || *to >= frames) {
    PrintError("frames " + std::to_string(*from) + " to " + std::to_string(*to) +
               " are outside the file: it holds " + Counted(frames, "frame") +
               (frames > 0 ? " (0 to " + std::to_string(frames - 1) + ")" : ""));
    return kExitUsage;
  }
  if (*from > *to) {
    return FailUsage("scenes",
                     "--from " + std::to_string(*from) + " lies after --to " + std::to_string(*to));
  }
  return kContinue;
}

// A contact sheet that cannot be written is found before the scan, not after it: its
// temporary file is made now and put in place when the sheet is complete.
int OpenSheet(const ParsedArgs& args, const DvSession& session, OutputFile* sheetFile) {
  if (!args.Has("sheet")) return kContinue;
  const std::string sheet = args.Get("sheet");
  if (IsStandardOutput(sheet)) {
    return FailUsage("scenes",
                     "--sheet -: the scene list goes to standard output; give the "
                     "sheet a file name");
  }
  const int checked = CheckOutput(sheet, OutputRules{{session.OpenPath()}, args.Has("yes")});
  if (checked != kExitOk) return checked;
  std::string error;
  if (!CheckPngName(sheet, &error)) return FailUsage("scenes", "--sheet " + error);
  if (!sheetFile->Open(sheet, args.Has("yes"), &error)) {
    PrintError(sheet + ": cannot write the contact sheet: " + error);
    return kExitCannotOpen;
  }
  return kContinue;
}

// The tape's packs over the source frames from..to (a quick read beside the pictures), from
// the frame before the range so that a recording starting at its first frame is seen as one,
// to the frame after it, which confirms a recording starting at its last.
struct TapeAround {
  int64_t first = 0;
  Tape tape;
  std::vector<int64_t> recordingStarts;  // within from..to
};

int ReadTapeAround(const DvSession& session, int64_t from, int64_t to, TapeAround* around) {
  around->first = from > 0 ? from - 1 : 0;
  const int64_t last = std::min(to + 1, session.WholeFrames() - 1);
  ProgressBar tapeBar(StderrIsTerminal(), last - around->first + 1);
  const int read = ReadTape(session, around->first, last, &tapeBar, &around->tape);
  if (read != kExitOk) return read;
  tapeBar.Finish();
  for (const tavdv_recording& r : around->tape.recordings) {
    if (r.first_frame >= from && r.first_frame <= to) {
      around->recordingStarts.push_back(r.first_frame);
    }
  }
  return kExitOk;
}

// One row per scene start over the source frames from..to, with the tape's timecodes at the
// scene's first and last frames.
std::vector<SceneRow> MakeSceneRows(const DvSession& session, const std::vector<SceneStart>& starts,
                                    int64_t to, const TapeAround& around, bool firstIsRecording,
                                    const Rate& fileRate) {
  const std::vector<tavdv_tape_frame>& tapeFrames = around.tape.frames;
  const auto tapeTimecodeAt = [&](int64_t frame) {
    if (tapeFrames.empty()) return TapeTimecodeOf(session, frame);
    return TapeTimecode(tapeFrames[static_cast<size_t>(frame - around.first)].metadata.timecode);
  };
  std::vector<SceneRow> rows;
  rows.reserve(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    const int64_t start = starts[i].frame;
    const int64_t next = i + 1 < starts.size() ? starts[i + 1].frame : to + 1;
    rows.push_back({start, next - start, FrameToTimecode(start, fileRate.num, fileRate.den),
                    tapeTimecodeAt(start), tapeTimecodeAt(next - 1),
                    i == 0 ? firstIsRecording : starts[i].recording});
  }
  return rows;
}

// The scenes over the source frames from..to: the content's cuts (the pictures first), then
// the tape's recordings, merged.
int FindSceneRows(const DvSession& session, const ScenesRequest& request, int64_t from, int64_t to,
                  const Rate& fileRate, std::vector<SceneRow>* rows) {
  std::vector<int64_t> content;
  if (request.by != "recordings") {
    const int detected = DetectContentScenes(session.Decoder(), from, to,
                                             static_cast<uint32_t>(request.sensitivity), &content);
    if (detected != kExitOk) return detected;
  }
  TapeAround around;
  if (request.by != "content") {
    const int read = ReadTapeAround(session, from, to, &around);
    if (read != kExitOk) return read;
  }
  const std::vector<int64_t>& recordingStarts = around.recordingStarts;
  const bool rangeStartsRecording =
      request.by != "content" &&
      (from == 0 || (!recordingStarts.empty() && recordingStarts[0] == from));
  const std::vector<SceneStart> starts =
      MergeSceneStarts(content, recordingStarts, from, to, request.minLength);
  *rows = MakeSceneRows(session, starts, to, around, rangeStartsRecording, fileRate);
  return kExitOk;
}

void PrintScenes(const ParsedArgs& args, const DvSession& session, const ScenesRequest& request,
                 const std::vector<SceneRow>& rows, int64_t from, int64_t to, const Rate& rate) {
  const uint32_t shownSensitivity =
      request.by == "recordings" ? 0u : static_cast<uint32_t>(request.sensitivity);
  if (args.Has("json")) {
    PrintJson(session, rows, from, to, shownSensitivity, request.by, request.minLength, rate);
  } else if (args.Has("csv")) {
    PrintCsv(rows, rate);
  } else {
    PrintTable(session, rows, from, to, shownSensitivity, request.by, rate);
  }
  std::fflush(stdout);
}

int WriteSheet(const std::string& path, const DvSession& session, const std::vector<SceneRow>& rows,
               OutputFile* sheetFile) {
  std::vector<SheetEntry> entries;
  entries.reserve(rows.size());
  for (const SceneRow& row : rows) entries.push_back({row.frame, row.length, row.timecode});
  int failed = 0;
  std::string error;
  if (!WriteContactSheet(sheetFile->Stream(), session.Decoder(), session.Video(), entries, &failed,
                         &error) ||
      !sheetFile->Commit(&error)) {
    PrintError(path + ": cannot write the contact sheet: " + error);
    return kExitCannotOpen;
  }
  if (failed > 0) {
    PrintWarning(Counted(failed, "thumbnail") + " could not be decoded and " +
                 (failed == 1 ? "is" : "are") + " drawn dark red");
  }
  std::fprintf(stderr, "contact sheet: %s (%zu thumbnail%s)\n", path.c_str(), entries.size(),
               entries.size() == 1 ? "" : "s");
  return kExitOk;
}

}  // namespace

int RunScenes(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("scenes", argc, argv, first,
                                 {{"sensitivity", 0, true},
                                  {"from", 0, true},
                                  {"to", 0, true},
                                  {"by", 0, true},
                                  {"min-length", 0, true},
                                  {"json", 0, false},
                                  {"csv", 0, false},
                                  {"sheet", 0, true},
                                  {"yes", 'y', false},
                                  kPulldownOption},
                                 1, 1, &args);
  if (begun != kContinue) return begun;
  ScenesRequest request;
  const int read = ReadScenesRequest(args, &request);
  if (read != kContinue) return read;

  DvSession session;
  const int opened = session.Open(args.positional[0], request.pulldown);
  if (opened != kExitOk) return opened;
  if (session.PulldownRequested() && !session.PulldownActive()) {
    PrintWarning(NoFilmReason(session) + "; frames are the file's");
  }
  // Under pulldown removal --from and --to count film frames; the scan and the tape are read
  // over their source frames, and the scenes found are told in film frames at the end.
  const bool film = session.PulldownActive();
  const Rate rate = {session.Video().frameRateNum, session.Video().frameRateDen};
  int64_t filmFrom = 0;
  int64_t filmTo = 0;
  const int resolved = ResolveSceneRange(args, request, session, rate, &filmFrom, &filmTo);
  if (resolved != kContinue) return resolved;
  OutputFile sheetFile;
  const int sheetOpened = OpenSheet(args, session, &sheetFile);
  if (sheetOpened != kContinue) return sheetOpened;

  // What is scanned: the source frames of from..to.
  int64_t from = filmFrom;
  int64_t to = filmTo;
  if (film && !session.Plan().SourceRange(filmFrom, filmTo, &from, &to)) {
    PrintError("film frames " + std::to_string(filmFrom) + " to " + std::to_string(filmTo) +
               " have no source frames");
    return kExitUsage;
  }
  const Rate fileRate = film ? Rate{30000, 1001} : rate;
  std::vector<SceneRow> rows;
  const int found = FindSceneRows(session, request, from, to, fileRate, &rows);
  if (found != kExitOk) return found;
  if (film) {
    rows = ToFilmFrames(session.Plan(), rows, filmFrom, filmTo, rate);
    from = filmFrom;
    to = filmTo;
  }
  PrintScenes(args, session, request, rows, from, to, rate);
  if (!args.Has("sheet")) return kExitOk;
  return WriteSheet(args.Get("sheet"), session, rows, &sheetFile);
}

}  // namespace tavdv
