// tavdv split: writes each recording (or scene) of a file as a raw DV file of its own, the
// frames' bytes copied unchanged.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "messages.h"
#include "output_file.h"
#include "output_pattern.h"
#include "scene_bounds.h"
#include "tape.h"

namespace tavdv {

namespace {

constexpr int64_t kDefaultSensitivity = 5;

struct Piece {
  int64_t first;
  int64_t last;
};

// Copies frames first..last into path, put in place only when complete. On a failure prints
// what failed, the reading of the input or the writing of the piece, leaves no piece behind
// and returns the exit code.
int WritePiece(const DvSession& session, const Piece& piece, const std::string& path,
               bool overwrite, ProgressBar* bar, int64_t* done, int64_t total) {
  OutputFile out;
  std::string error;
  if (!out.Open(path, overwrite, &error)) {
    bar->Finish();
    PrintError(path + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  // Each frame at its own size: a file may change system.
  std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
  for (int64_t n = piece.first; n <= piece.last; ++n) {
    uint32_t bytes = 0;
    const uint32_t rc =
        TavReadSourceFrame(session.Decoder(), n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes);
    if (rc != TAV_OK) {
      bar->Finish();
      return FailWithResult(session.Path() + ": frame " + std::to_string(n) +
                                " cannot be read (the file changed or is damaged); " + path +
                                " is not written",
                            rc);
    }
    if (std::fwrite(frame.data(), 1, bytes, out.Stream()) != bytes) {
      bar->Finish();
      PrintError(path + ": cannot write: " + std::strerror(errno));
      return kExitCannotOpen;
    }
    if (++*done % 64 == 0) bar->Update(static_cast<uint32_t>(*done * 10000 / total));
  }
  if (!out.Commit(&error)) {
    bar->Finish();
    PrintError(path + ": cannot write: " + error);
    return kExitCannotOpen;
  }
  return kExitOk;
}

struct SplitRequest {
  OutputPattern pattern;
  std::string by;
  int64_t sensitivity = kDefaultSensitivity;
};

int ReadSplitRequest(const ParsedArgs& args, SplitRequest* request) {
  std::string error;
  if (!args.Has("output")) return FailUsage("split", "missing -o PATTERN.dv");
  if (!request->pattern.Parse(args.Get("output"), &error)) return FailUsage("split", error);
  request->by = args.Get("by", "recordings");
  const std::string& by = request->by;
  if (by != "recordings" && by != "scenes") {
    return FailUsage("split", "--by: expected recordings or scenes, got '" + by + "'");
  }
  if (!OptionInt64(args, "sensitivity", 0, 10, &request->sensitivity, &error))
    return FailUsage("split", error);
  if (args.Has("sensitivity") && by != "scenes") {
    return FailUsage("split", "--sensitivity applies to --by scenes only");
  }
  return kContinue;
}

// The pieces the file splits into: at every recording's start and, by scenes, at every cut.
int FindPieces(const DvSession& session, const SplitRequest& request, std::vector<Piece>* pieces) {
  const int64_t frames = session.WholeFrames();
  Tape tape;
  {
    ProgressBar scanBar(StderrIsTerminal(), frames);
    const int read = ReadTape(session, 0, frames - 1, &scanBar, &tape);
    if (read != kExitOk) return read;
    scanBar.Finish();
  }
  std::vector<int64_t> recordingStarts;
  recordingStarts.reserve(tape.recordings.size());
  for (const tavdv_recording& r : tape.recordings) recordingStarts.push_back(r.first_frame);
  std::vector<int64_t> content;
  if (request.by == "scenes") {
    const int detected = DetectContentScenes(session.Decoder(), 0, frames - 1,
                                             static_cast<uint32_t>(request.sensitivity), &content);
    if (detected != kExitOk) return detected;
  }
  const std::vector<SceneStart> starts =
      MergeSceneStarts(content, recordingStarts, 0, frames - 1, 1);
  pieces->reserve(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    pieces->push_back(
        {starts[i].frame, i + 1 < starts.size() ? starts[i + 1].frame - 1 : frames - 1});
  }
  return kExitOk;
}

// Writes the pieces in order; after a failure the pieces before it are kept, and said so.
int WritePieces(const DvSession& session, const std::vector<Piece>& pieces,
                const OutputPattern& pattern, bool overwrite) {
  const int64_t frames = session.WholeFrames();
  ProgressBar bar(StderrIsTerminal(), frames);
  int64_t done = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string path = pattern.Format(static_cast<int64_t>(i + 1));
    const int written = WritePiece(session, pieces[i], path, overwrite, &bar, &done, frames);
    if (written == kExitOk) continue;
    if (i > 0) {
      PrintWarning(i == 1
                       ? "piece 1 before it is complete and kept"
                       : "pieces 1 to " + std::to_string(i) + " before it are complete and kept");
    }
    return written;
  }
  bar.Update(10000, true);
  bar.Finish();
  return kExitOk;
}

}  // namespace

int RunSplit(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand(
      "split", argc, argv, first,
      {{"output", 'o', true}, {"by", 0, true}, {"sensitivity", 0, true}, {"yes", 'y', false}}, 1, 1,
      &args);
  if (begun != kContinue) return begun;
  SplitRequest request;
  const int read = ReadSplitRequest(args, &request);
  if (read != kContinue) return read;
  const OutputPattern& pattern = request.pattern;

  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  std::vector<Piece> pieces;
  const int found = FindPieces(session, request, &pieces);
  if (found != kExitOk) return found;
  if (pieces.size() > 1 && !pattern.HasNumber()) {
    return FailUsage("split", "the file holds " + std::to_string(pieces.size()) + " " + request.by +
                                  ": the output pattern needs a %d for the piece number");
  }
  // Every name first: nothing is written when one of them may not be.
  const OutputRules rules{{session.OpenPath()}, args.Has("yes")};
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int checked = CheckOutput(pattern.Format(static_cast<int64_t>(i + 1)), rules);
    if (checked != kExitOk) return checked;
  }
  const int written = WritePieces(session, pieces, pattern, rules.overwrite);
  if (written != kExitOk) return written;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const int64_t length = p.last - p.first + 1;
    std::printf("%s: frames %" PRId64 " to %" PRId64 " (%" PRId64 " frame%s, %" PRId64 " bytes)\n",
                pattern.Format(static_cast<int64_t>(i + 1)).c_str(), p.first, p.last, length,
                length == 1 ? "" : "s", length * session.FrameSize());
  }
  return kExitOk;
}

}  // namespace tavdv
