// tavdv subtitles: the tape's recording date and time, or its closed captions, as SRT.
#include <cstdio>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "output_checks.h"
#include "output_file.h"
#include "tape.h"

namespace tavdv {

int RunSubtitles(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand(
      "subtitles", argc, argv, first,
      {{"output", 'o', true}, {"captions", 0, false}, {"yes", 'y', false}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  if (!args.Has("output"))
    return FailUsage("subtitles", "missing -o OUT.srt (- for standard output)");
  const std::string output = args.Get("output");
  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const OutputRules rules{{session.Path()}, args.Has("yes")};
  const int checked = CheckOutput(output, rules);
  if (checked != kExitOk) return checked;

  const int64_t frames = session.WholeFrames();
  ProgressBar bar(StderrIsTerminal(), frames);
  std::string srt;
  size_t cues = 0;
  const int read = ReadSubtitles(
      session, args.Has("captions") ? TAVDV_SUBTITLES_CAPTIONS : TAVDV_SUBTITLES_DATES, &bar, &srt,
      &cues);
  if (read != kExitOk) return read;
  bar.Finish();

  OutputFile file;
  std::string error;
  if (!file.Open(output, rules.overwrite, &error)) {
    PrintError(output + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  if (std::fwrite(srt.data(), 1, srt.size(), file.Stream()) != srt.size() || !file.Commit(&error)) {
    if (error.empty()) error = "write failed";
    file.Abandon();
    PrintError(output + ": cannot write: " + error);
    return kExitFailure;
  }
  const char* what = args.Has("captions") ? "caption" : "date cue";
  std::fprintf(ReportStream(output), "%s: %s\n", OutputName(output),
               cues == 0 && args.Has("captions")
                   ? "no closed captions on the tape"
                   : Counted(static_cast<int64_t>(cues), what).c_str());
  return kExitOk;
}

}  // namespace tavdv
