// tavdv rewrap: the DV frames of any file the library reads (raw DV, AVI, QuickTime,
// Matroska, a capture that begins mid-frame) written as a raw DV file, byte for byte: the
// frames are the file's own, so the tape's timecode, dates and audio survive.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "file_system.h"
#include "messages.h"
#include "output_file.h"
#include "progress_bar.h"

namespace tavdv {

namespace {

// A raw DV file holds nothing but frames: a name with an extension must end in .dv.
bool CheckDvName(const std::string& path, std::string* error) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return true;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".dv" || extension == ".dif") return true;
  *error = "'" + path + "': the frames are written as raw DV; name the file with .dv, not " +
           name.substr(dot);
  return false;
}

}  // namespace

int RunRewrap(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("rewrap", argc, argv, first,
                                 {{"output", 'o', true}, {"yes", 'y', false}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  std::string error;
  if (!args.Has("output")) return FailUsage("rewrap", "missing -o OUT.dv");
  const std::string path = args.Get("output");
  if (!CheckDvName(path, &error)) return FailUsage("rewrap", error);

  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const OutputRules rules{{session.OpenPath()}, args.Has("yes")};
  const int checked = CheckOutput(path, rules);
  if (checked != kExitOk) return checked;

  OutputFile out;
  if (!out.Open(path, rules.overwrite, &error)) {
    PrintError(path + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  const int64_t frames = session.WholeFrames();
  ProgressBar bar(StderrIsTerminal() && !out.ToStandardOutput(), frames);
  std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
  int64_t bytesOut = 0;
  for (int64_t n = 0; n < frames; ++n) {
    uint32_t bytes = 0;
    const uint32_t rc =
        TavReadSourceFrame(session.Decoder(), n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes);
    if (rc != TAV_OK) {
      bar.Finish();
      return FailWithResult(session.Path() + ": frame " + std::to_string(n) +
                                " cannot be read (the file changed or is damaged); " + path +
                                " is not written",
                            rc);
    }
    if (std::fwrite(frame.data(), 1, bytes, out.Stream()) != bytes) {
      bar.Finish();
      PrintError(path + ": cannot write: " + std::strerror(errno));
      return kExitCannotOpen;
    }
    bytesOut += bytes;
    if ((n + 1) % 64 == 0) bar.Update(static_cast<uint32_t>((n + 1) * 10000 / frames));
  }
  if (!out.Commit(&error)) {
    bar.Finish();
    PrintError(path + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  bar.Update(10000, true);
  bar.Finish();
  std::fprintf(out.ToStandardOutput() ? stderr : stdout, "%s: %s (%s)\n",
               out.ToStandardOutput() ? "standard output" : path.c_str(),
               Counted(frames, "frame").c_str(), Counted(bytesOut, "byte").c_str());
  return kExitOk;
}

}  // namespace tavdv
