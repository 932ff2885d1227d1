// tavdv split: writes each recording (or scene) of a file as a raw DV file of its own, the
// frames' bytes copied unchanged.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_common.h"
#include "commands.h"
#include "messages.h"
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

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies frames first..last into path. False with *error set on a failure.
bool WritePiece(const DvSession& session, const Piece& piece, const std::string& path,
                ProgressBar* bar, int64_t* done, int64_t total, std::string* error) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
  bool ok = true;
  for (int64_t n = piece.first; n <= piece.last && ok; ++n) {
    uint32_t bytes = 0;
    const uint32_t rc =
        TavReadSourceFrame(session.Decoder(), n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes);
    if (rc != TAV_OK) {
      *error = "frame " + std::to_string(n) + " cannot be read: " + DescribeResult(rc);
      ok = false;
    } else if (std::fwrite(frame.data(), 1, bytes, out) != bytes) {
      *error = std::strerror(errno);
      ok = false;
    }
    if (++*done % 64 == 0) bar->Update(static_cast<uint32_t>(*done * 10000 / total));
  }
  if (std::fclose(out) != 0 && ok) {
    *error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

int RunSplit(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun =
      BeginCommand("split", argc, argv, first,
                   {{"output", 'o', true}, {"by", 0, true}, {"sensitivity", 0, true}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  std::string error;
  if (!args.Has("output")) return FailUsage("split", "missing -o PATTERN.dv");
  OutputPattern pattern;
  if (!pattern.Parse(args.Get("output"), &error)) return FailUsage("split", error);
  const std::string by = args.Get("by", "recordings");
  if (by != "recordings" && by != "scenes") {
    return FailUsage("split", "--by: expected recordings or scenes, got '" + by + "'");
  }
  int64_t sensitivity = kDefaultSensitivity;
  if (!OptionInt64(args, "sensitivity", 0, 10, &sensitivity, &error))
    return FailUsage("split", error);
  if (args.Has("sensitivity") && by != "scenes") {
    return FailUsage("split", "--sensitivity applies to --by scenes only");
  }

  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const bool is625 = session.Video().is625 != 0;
  const int64_t frames = session.WholeFrames();

  std::vector<FrameFacts> facts;
  {
    ProgressBar scanBar(StderrIsTerminal(), frames);
    if (!ReadTape(session, 0, frames - 1, &scanBar, &facts)) return FailInterrupted();
    scanBar.Finish();
  }
  std::vector<int64_t> recordingStarts;
  for (const Recording& r : Recordings(facts, is625)) recordingStarts.push_back(r.first);
  std::vector<int64_t> content;
  if (by == "scenes") {
    const int detected = DetectContentScenes(session.Decoder(), 0, frames - 1,
                                             static_cast<uint32_t>(sensitivity), &content);
    if (detected != kExitOk) return detected;
  }
  std::vector<Piece> pieces;
  const std::vector<SceneStart> starts =
      MergeSceneStarts(content, recordingStarts, 0, frames - 1, 1);
  for (size_t i = 0; i < starts.size(); ++i) {
    pieces.push_back(
        {starts[i].frame, i + 1 < starts.size() ? starts[i + 1].frame - 1 : frames - 1});
  }
  if (pieces.size() > 1 && !pattern.HasNumber()) {
    return FailUsage("split", "the file holds " + std::to_string(pieces.size()) + " " + by +
                                  ": the output pattern needs a %d for the piece number");
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (SameFile(pattern.Format(static_cast<int64_t>(i + 1)), session.Path())) {
      PrintError(pattern.Format(static_cast<int64_t>(i + 1)) +
                 ": is the input file; choose another output pattern");
      return kExitUsage;
    }
  }

  ProgressBar bar(StderrIsTerminal(), frames);
  int64_t done = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string path = pattern.Format(static_cast<int64_t>(i + 1));
    if (!WritePiece(session, pieces[i], path, &bar, &done, frames, &error)) {
      bar.Finish();
      PrintError(path + ": cannot write: " + error);
      return kExitCannotOpen;
    }
  }
  bar.Update(10000, true);
  bar.Finish();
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
