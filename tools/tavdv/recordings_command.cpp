// tavdv recordings: the recordings a capture holds, from the tape's own recording dates and
// times, timecodes and start marks.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "tape.h"
#include "text_format.h"

namespace tavdv {

namespace {

double Seconds(int64_t frames, const TAV_VIDEO_STREAM_INFO& v) {
  return static_cast<double>(frames) * v.frameRateDen / v.frameRateNum;
}

std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

int RunRecordings(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("recordings", argc, argv, first,
                                 {{"json", 0, false}, {"csv", 0, false}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  if (args.Has("json") && args.Has("csv")) {
    return FailUsage("recordings", "--json and --csv exclude each other");
  }
  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const TAV_VIDEO_STREAM_INFO& video = session.Video();
  const int64_t frames = session.WholeFrames();

  ProgressBar bar(StderrIsTerminal(), frames);
  Tape tape;
  const int read = ReadTape(session, 0, frames - 1, &bar, &tape);
  if (read != kExitOk) return read;
  bar.Finish();
  const std::vector<tavdv_recording>& recordings = tape.recordings;

  if (args.Has("csv")) {
    std::printf(
        "recording,first_frame,last_frame,frames,seconds,timecode_in,timecode_out,"
        "recorded,starts_by\n");
  } else if (args.Has("json")) {
    std::printf("{\n  \"file\": %s,\n  \"frames\": %" PRId64 ",\n  \"recordings\": [",
                JsonString(session.Path()).c_str(), frames);
  } else {
    std::printf("%s: %s in %s\n", session.Path().c_str(),
                Counted(static_cast<int64_t>(recordings.size()), "recording").c_str(),
                Counted(frames, "frame").c_str());
    std::printf(
        "recording  first frame  last frame   frames   duration  timecode in   "
        "timecode out  recorded             starts by\n");
  }
  for (size_t i = 0; i < recordings.size(); ++i) {
    const tavdv_recording& r = recordings[i];
    const int64_t length = r.last_frame - r.first_frame + 1;
    const std::string in = TapeTimecode(r.timecode_in);
    const std::string out = TapeTimecode(r.timecode_out);
    const std::string recorded = RecordedText(r.recorded_first);
    const std::string reasons = BreakText(r.reasons);
    if (args.Has("csv")) {
      std::printf("%zu,%" PRId64 ",%" PRId64 ",%" PRId64 ",%.3f,%s,%s,%s,%s\n", i + 1,
                  r.first_frame, r.last_frame, length, Seconds(length, video), CsvField(in).c_str(),
                  CsvField(out).c_str(), CsvField(recorded).c_str(), CsvField(reasons).c_str());
    } else if (args.Has("json")) {
      std::printf("%s\n    {\"recording\": %zu, \"first\": %" PRId64 ", \"last\": %" PRId64
                  ", \"frames\": %" PRId64
                  ", \"seconds\": %.3f, \"timecodeIn\": %s, "
                  "\"timecodeOut\": %s, \"recorded\": %s, \"startsBy\": %s}",
                  i == 0 ? "" : ",", i + 1, r.first_frame, r.last_frame, length,
                  Seconds(length, video), JsonOrNull(in).c_str(), JsonOrNull(out).c_str(),
                  JsonOrNull(recorded).c_str(), JsonString(reasons).c_str());
    } else {
      std::printf("%9zu  %11" PRId64 "  %10" PRId64 "  %7" PRId64
                  "  %8.2f s  %-12s  %-12s  "
                  "%-19s  %s\n",
                  i + 1, r.first_frame, r.last_frame, length, Seconds(length, video),
                  OrDash(in).c_str(), OrDash(out).c_str(), OrDash(recorded).c_str(),
                  i == 0 ? "(file start)" : reasons.c_str());
    }
  }
  if (args.Has("json")) std::printf("%s]\n}\n", recordings.empty() ? "" : "\n  ");
  return kExitOk;
}

}  // namespace tavdv
