// tavdv frame: frames as PNG pictures (or as their raw DV bytes).
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cadence_report.h"
#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "frame_selection.h"
#include "messages.h"
#include "usable_cores.h"
#include "output_checks.h"
#include "output_file.h"
#include "output_pattern.h"
#include "picture.h"
#include "png_export.h"
#include "png_writer.h"
#include "progress_bar.h"
#include <tavdv/tav_raw_dv_helpers.h>

namespace tavdv {

namespace {

int FailFrame(int64_t n, uint32_t rc) {
  const bool damaged = ExitCodeFor(rc) == kExitNotDv;
  return FailWithResult("frame " + std::to_string(n) + (damaged ? ": damaged" : ""), rc);
}

// How a run reports the files it writes: a line each unless quiet; on a terminal, a progress
// bar for an export of several frames whose lines do not go to that terminal.
struct FrameReport {
  bool quiet = false;
  bool bar = false;
};

int WriteRawFrame(const DvSession& session, int64_t n, const std::string& path, bool overwrite,
                  bool quiet) {
  std::vector<uint8_t> bytes(session.FrameSize());
  uint32_t size = session.FrameSize();
  uint32_t format = TAV_PIXEL_RAW_DV;
  const uint32_t rc = session.Decoder()->GetVideoFrame(n, bytes.data(), &size, &format, nullptr);
  if (rc != TAV_OK) return FailFrame(n, rc);
  OutputFile output;
  std::string error;
  if (!output.Open(path, overwrite, &error) ||
      std::fwrite(bytes.data(), 1, bytes.size(), output.Stream()) != bytes.size() ||
      !output.Commit(&error)) {
    if (error.empty()) error = std::strerror(errno);
    PrintError(path + ": cannot write the frame: " + error);
    return kExitCannotOpen;
  }
  if (!quiet) {
    std::fprintf(ReportStream(path), "frame %" PRId64 " -> %s (%u bytes of DV)\n", n,
                 OutputName(path), session.FrameSize());
  }
  return kExitOk;
}

// The frames in order on this thread (the decoder reads ahead of it, the file having been
// opened with the sequential hint); conversion and PNG writing on every core. A frame that
// fails is reported and the others are still written; the exit code is the first failing
// frame's. strict: a frame served whole from an earlier one fails too.
int WritePngFrames(const DvSession& session, const std::vector<int64_t>& frames, uint32_t format,
                   const OutputPattern& pattern, bool overwrite, bool strict,
                   const FrameReport& report) {
  const TAV_VIDEO_STREAM_INFO& video = session.Video();
  const uint32_t bytes = tav::PictureSize(format, video);
  ProgressBar bar(report.bar, static_cast<int64_t>(frames.size()));
  PngExporter exporter(UsableCores());
  exporter.SetReport(report.quiet, &bar, frames.size());
  size_t firstDecodeFailure = frames.size();
  int decodeResult = kExitOk;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int64_t n = frames[i];
    PngJob job;
    job.frame = n;
    job.path = pattern.Format(n);
    job.overwrite = overwrite;
    job.format = format;
    job.width = video.imageWidth;
    job.height = video.imageHeight;
    job.picture.resize(bytes);
    uint32_t size = bytes;
    uint32_t asked = format;
    uint32_t flags = 0;
    const uint32_t rc =
        session.Decoder()->GetVideoFrame(n, job.picture.data(), &size, &asked, &flags);
    // A frame with nothing readable is served as the one before it: written with a warning,
    // so that the numbering has no gaps, unless --strict asks for the refusal.
    if (rc != TAV_OK || (flags & TAV_DECODE_INFO_CONCEALED) != 0) bar.Finish();
    if (rc == TAV_W_ENGINE_VIDEO_CONCEALED && !strict) {
      PrintWarning("frame " + std::to_string(n) + ": " + DescribeResult(rc));
    } else if (rc != TAV_OK) {
      const int failed = FailFrame(n, rc);
      if (firstDecodeFailure == frames.size()) {
        firstDecodeFailure = i;
        decodeResult = failed;
      }
      continue;
    }
    if ((flags & TAV_DECODE_INFO_CONCEALED) != 0 && rc == TAV_OK) {
      PrintWarning("frame " + std::to_string(n) +
                   ": damaged blocks were concealed (decode flag 0x" +
                   std::to_string(TAV_DECODE_INFO_CONCEALED) + ")");
    }
    job.options = FastPngOptions();
    DvPixelAspect(video, (flags & TAV_DECODE_INFO_WIDE) != 0, &job.options.pixelsPerUnitX,
                  &job.options.pixelsPerUnitY);
    exporter.Submit(i, std::move(job));
  }
  size_t firstWriteFailure = frames.size();
  const int writeResult = exporter.Finish(&firstWriteFailure);
  bar.Finish();
  return firstWriteFailure < firstDecodeFailure ? writeResult : decodeResult;
}

// What the user asked for, read and checked before the file is opened.
struct FrameRequest {
  PulldownChoice pulldown;
  std::vector<FrameSpan> spans;
  int64_t every = 1;
  OutputPattern pattern;
  uint32_t format = TAV_PIXEL_RGB24;
};

int ReadFrameSpans(const ParsedArgs& args, std::vector<FrameSpan>* spans) {
  if (args.positional.size() < 2) return FailUsage("frame", "missing frame number N");
  spans->reserve(args.positional.size() - 1);
  for (size_t i = 1; i < args.positional.size(); ++i) {
    FrameSpan span;
    std::string error;
    if (!ParseFrameSpan(args.positional[i], &span, &error)) return FailUsage("frame", error);
    spans->push_back(span);
  }
  return kContinue;
}

// The output name: one file or "-" for one frame, a pattern with a %d for several.
int ReadFrameOutput(const ParsedArgs& args, const std::vector<FrameSpan>& spans,
                    OutputPattern* pattern) {
  if (!args.Has("output")) return FailUsage("frame", "missing -o PATTERN.png");
  std::string error;
  if (!pattern->Parse(args.Get("output"), &error)) return FailUsage("frame", error);
  const bool severalFrames = spans.size() > 1 || spans[0].toEnd || spans[0].last > spans[0].first;
  if (severalFrames && IsStandardOutput(args.Get("output"))) {
    return FailUsage("frame",
                     "several frames cannot all go to standard output; name the "
                     "files with a %d");
  }
  if (severalFrames && !pattern->HasNumber()) {
    return FailUsage("frame", "several frames need a %d in the output name");
  }
  return kContinue;
}

int ReadFrameFormat(const ParsedArgs& args, const PulldownChoice& pulldown, uint32_t* format) {
  if (args.Has("format") && !ParsePixelFormat(args.Get("format"), format)) {
    return FailUsage("frame", "--format: unknown pixel format '" + args.Get("format") + "'");
  }
  // "-o -" is standard output, for one frame (several need a %d, above).
  std::string error;
  if (*format != TAV_PIXEL_RAW_DV && !IsStandardOutput(args.Get("output")) &&
      !CheckPngName(args.Get("output"), &error)) {
    return FailUsage("frame", error);
  }
  if (pulldown.Requested() && *format == TAV_PIXEL_RAW_DV) {
    return FailUsage("frame",
                     "--format raw cannot be used with --pulldown: a film frame woven "
                     "from two source frames has no DV bytes of its own");
  }
  return kContinue;
}

int ReadFrameRequest(const ParsedArgs& args, FrameRequest* request) {
  std::string error;
  if (!ReadPulldown(args, &request->pulldown, &error)) return FailUsage("frame", error);
  const int spans = ReadFrameSpans(args, &request->spans);
  if (spans != kContinue) return spans;
  if (!OptionInt64(args, "every", 1, INT64_MAX, &request->every, &error)) {
    return FailUsage("frame", error);
  }
  const int output = ReadFrameOutput(args, request->spans, &request->pattern);
  if (output != kContinue) return output;
  return ReadFrameFormat(args, request->pulldown, &request->format);
}

// Each span's last frame (its first for one running to the end) lies within the file.
int CheckSpanEnds(const DvSession& session, const std::vector<FrameSpan>& spans) {
  const int64_t count = session.ServedFrames();
  for (const FrameSpan& span : spans) {
    const int64_t n = span.toEnd ? span.first : span.last;
    if (n == count && !session.PulldownActive() && session.TrailingBytes() > 0) {
      PrintError("frame " + std::to_string(n) + " is cut off: the file ends " +
                 Counted(session.TrailingBytes(), "byte") + " into it (truncated file)");
      return kExitNotDv;
    }
    if (n >= count) {
      PrintError("frame " + std::to_string(n) + " is outside the file: it holds " +
                 Counted(count, session.PulldownActive() ? "film frame" : "frame") +
                 (count > 0 ? " (0 to " + std::to_string(count - 1) + ")" : ""));
      return kExitUsage;
    }
  }
  return kContinue;
}

// A frame that fails is reported and the others are still tried; the first failure gives the
// exit code.
int WriteRawFrames(const DvSession& session, const std::vector<int64_t>& frames,
                   const OutputPattern& pattern, bool overwrite, bool quiet) {
  int result = kExitOk;
  for (const int64_t n : frames) {
    const int rc = WriteRawFrame(session, n, pattern.Format(n), overwrite, quiet);
    if (result == kExitOk) result = rc;
  }
  return result;
}

}  // namespace

int RunFrame(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("frame", argc, argv, first,
                                 {{"output", 'o', true},
                                  {"format", 0, true},
                                  {"every", 0, true},
                                  {"yes", 'y', false},
                                  {"strict", 0, false},
                                  {"quiet", 'q', false},
                                  kPulldownOption},
                                 1, 1u << 20, &args);
  if (begun != kContinue) return begun;
  FrameRequest request;
  const int read = ReadFrameRequest(args, &request);
  if (read != kContinue) return read;

  DvSession session;
  const int opened = session.Open(args.positional[0], request.pulldown);
  if (opened != kExitOk) return opened;
  if (session.PulldownRequested() && !session.PulldownActive()) {
    PrintWarning(NoFilmReason(session) + "; N counts the file's frames");
  }
  const int inside = CheckSpanEnds(session, request.spans);
  if (inside != kContinue) return inside;
  const std::vector<int64_t> frames =
      ExpandFrameSpans(request.spans, request.every, session.ServedFrames());
  // Every name first: nothing is written when one of them may not be.
  const OutputRules rules{{session.OpenPath()}, args.Has("yes")};
  for (const int64_t n : frames) {
    const int checked = CheckOutput(request.pattern.Format(n), rules);
    if (checked != kExitOk) return checked;
  }
  FrameReport report;
  report.quiet = args.Has("quiet");
  // Lines on the terminal show the progress themselves; the bar stands in for them.
  report.bar = frames.size() > 1 && StderrIsTerminal() &&
               (report.quiet || !StdoutIsTerminal() || IsStandardOutput(args.Get("output")));
  if (request.format == TAV_PIXEL_RAW_DV) {
    return WriteRawFrames(session, frames, request.pattern, rules.overwrite, report.quiet);
  }
  return WritePngFrames(session, frames, request.format, request.pattern, rules.overwrite,
                        args.Has("strict"), report);
}

}  // namespace tavdv
