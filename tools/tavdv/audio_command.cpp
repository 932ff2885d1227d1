// tavdv audio: an audio stream as a 16-bit PCM WAV file.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "audio_exact.h"
#include "audio_extent.h"
#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "output_checks.h"
#include "output_file.h"
#include <tavdv/tav_raw_dv_helpers.h>
#include "timecode.h"
#include "wav_writer.h"

namespace tavdv {

namespace {

// Samples per channel asked for in one sample-accurate request: about a second.
constexpr uint32_t kChunkSamples = 48000;

struct AudioJob {
  const DvSession* session;
  const TAV_AUDIO_STREAM_INFO* stream;
  uint32_t channels;
  int64_t start;
  int64_t count;  // -1: to the end
  WavWriter* wav;
  int64_t samplesWritten = 0;
  std::set<int64_t> silentFrames{};  // frames filled with silence
  uint32_t silentCode = 0;           // the engine's code for a frame without audio (frame mode)
  bool silence = false;
  bool concealed = false;
  bool endedEarly = false;
};

bool IsEngineError(uint32_t rc) { return (rc & 0x80000000u) != 0; }

int WriteFailed(const std::string& path, const std::string& error) {
  PrintError(path + ": cannot write: " + error);
  return kExitCannotOpen;
}

// How many samples per channel a shortened range really delivered: asked again in the
// stream's own channel count, the decoder reports the bytes it found.
uint32_t DeliveredSamples(const AudioJob& job, int64_t position, uint32_t samples) {
  const uint32_t native = job.stream->channels;
  if (native == 0) return 0;
  std::vector<uint8_t> probe(static_cast<size_t>(samples) * native * 2);
  uint32_t bytes = static_cast<uint32_t>(probe.size());
  job.session->Decoder()->GetAudio(position, samples, probe.data(), &bytes, native,
                                   job.stream->index, true);
  return std::min(samples, bytes / (native * 2));
}

int RunSampleAccurate(AudioJob* job, const std::string& path) {
  const size_t frameBytes = static_cast<size_t>(job->channels) * 2;
  std::vector<uint8_t> buffer(kChunkSamples * frameBytes);
  int64_t position = job->start;
  int64_t remaining = job->count;
  std::string error;
  while (remaining > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kChunkSamples, remaining));
    uint32_t bytes = static_cast<uint32_t>(n * frameBytes);
    const uint32_t rc = job->session->Decoder()->GetAudio(position, n, buffer.data(), &bytes,
                                                          job->channels, job->stream->index, true);
    if (rc == TAV_E_AUDIO_RANGE) {
      // The file ends inside this request. Converted output always fills the whole request,
      // so keep only what the file really had.
      uint32_t delivered = static_cast<uint32_t>(bytes / frameBytes);
      if (job->channels != job->stream->channels) {
        delivered = std::min(delivered, DeliveredSamples(*job, position, n));
      }
      if (!job->wav->Write(buffer.data(), delivered * frameBytes, &error)) {
        return WriteFailed(path, error);
      }
      job->samplesWritten += delivered;
      job->endedEarly = true;
      return kExitOk;
    }
    if (rc != TAV_OK && rc != TAV_W_AUDIO_SILENCE && rc != TAV_W_ENGINE_AUDIO_CONCEALED) {
      return FailWithResult("audio at sample " + std::to_string(position), rc);
    }
    if (rc == TAV_W_AUDIO_SILENCE) {
      // The decoder says only that some frame of the request became silence: find which,
      // among the frames the request and the whole range touch.
      const int64_t first = std::max(FrameOfSample(*job->session, *job->stream, position) - 1,
                                     FrameOfSample(*job->session, *job->stream, job->start));
      const int64_t last = FrameOfSample(*job->session, *job->stream, position + n - 1) + 1;
      const int64_t rangeLast =
          FrameOfSample(*job->session, *job->stream, job->start + job->count - 1);
      for (int64_t f :
           FramesWithoutAudio(*job->session, *job->stream, first, std::min(last, rangeLast))) {
        job->silentFrames.insert(f);
      }
      job->silence = true;
    }
    job->concealed = job->concealed || rc == TAV_W_ENGINE_AUDIO_CONCEALED;
    const size_t keep = std::min<size_t>(bytes, n * frameBytes);
    if (!job->wav->Write(buffer.data(), keep, &error)) return WriteFailed(path, error);
    job->samplesWritten += static_cast<int64_t>(keep / frameBytes);
    position += n;
    remaining -= n;
  }
  return kExitOk;
}

// "12 (00:00:00;12), 40 to 42 (00:00:01;10 to 00:00:01;12)": frames, runs merged.
std::string FrameList(const std::set<int64_t>& frames, const TAV_VIDEO_STREAM_INFO& video) {
  std::string text;
  for (auto it = frames.begin(); it != frames.end();) {
    const int64_t first = *it;
    int64_t last = first;
    for (++it; it != frames.end() && *it == last + 1; ++it) last = *it;
    if (!text.empty()) text += ", ";
    const std::string from = FrameToTimecode(first, video.frameRateNum, video.frameRateDen);
    if (first == last) {
      text += std::to_string(first) + " (" + from + ")";
    } else {
      text += std::to_string(first) + " to " + std::to_string(last) + " (" + from + " to " +
              FrameToTimecode(last, video.frameRateNum, video.frameRateDen) + ")";
    }
  }
  return text;
}

int RunFrameMode(AudioJob* job, const std::string& path) {
  const TAV_VIDEO_STREAM_INFO& video = job->session->Video();
  const int64_t num = video.frameRateNum;
  const int64_t den = video.frameRateDen;
  const int64_t rate = job->stream->sampleRate;
  const size_t frameBytes = static_cast<size_t>(job->channels) * 2;
  std::vector<uint8_t> buffer(tav::FrameAudioBytes(job->channels));
  std::string error;
  const int64_t frames = job->session->WholeFrames();
  const int64_t firstFrame = (job->start * num / rate) / den;
  for (int64_t f = firstFrame; f < frames; ++f) {
    // A sample position half a frame into frame f, so that the decoder's position-to-frame
    // rounding lands on f.
    const int64_t position = ((2 * f + 1) * rate * den) / (2 * num);
    uint32_t bytes = static_cast<uint32_t>(buffer.size());
    std::fill(buffer.begin(), buffer.end(), 0);
    const uint32_t rc =
        job->session->Decoder()->GetAudio(position, tav::kMaxAudioSamplesPerFrame, buffer.data(),
                                          &bytes, job->channels, job->stream->index, false);
    size_t keep = bytes;
    if (IsEngineError(rc)) {
      // No audio could be taken from this frame: the decoder reports its nominal length (in
      // two-channel bytes), which is written as silence to keep the timing.
      keep = std::min(buffer.size(), static_cast<size_t>(bytes / 4) * frameBytes);
      std::fill(buffer.begin(), buffer.end(), 0);
      job->silentFrames.insert(f);
      job->silentCode = rc;
    } else if (rc != TAV_OK && rc != TAV_W_ENGINE_AUDIO_CONCEALED) {
      return FailWithResult("audio of frame " + std::to_string(f), rc);
    }
    job->concealed = job->concealed || rc == TAV_W_ENGINE_AUDIO_CONCEALED;
    keep = std::min(keep, buffer.size()) / frameBytes * frameBytes;
    if (!job->wav->Write(buffer.data(), keep, &error)) return WriteFailed(path, error);
    job->samplesWritten += static_cast<int64_t>(keep / frameBytes);
    if (job->count >= 0 && job->samplesWritten >= job->count) break;
  }
  return kExitOk;
}

// A pair that the first frame does not record, but a later segment does.
bool LaterSegmentsRecord(const DvSession& session, int64_t stream) {
  tavdv_decoder* dv = nullptr;
  int64_t count = 0;
  return session.TapeHandle(&dv) == TAVDV_OK &&
         tavdv_audio_sample_count(dv, static_cast<uint32_t>(stream), TAVDV_AUDIO_SYNC, &count) ==
             TAVDV_OK;
}

// What the user asked for, read and checked before the file is opened.
struct AudioRequest {
  int64_t stream = 0;
  int64_t channels = 0;  // 0: the stream's own
  int64_t start = 0;
  int64_t count = -1;  // -1: to the end
  std::string path;
  bool overwrite = false;
  bool frameMode = false;
};

int ReadAudioRequest(const ParsedArgs& args, AudioRequest* request) {
  std::string error;
  const int64_t big = std::numeric_limits<int64_t>::max() / 4;
  if (!OptionInt64(args, "stream", 0, 3, &request->stream, &error) ||
      !OptionInt64(args, "channels", 1, 2, &request->channels, &error) ||
      !OptionInt64(args, "start", 0, big, &request->start, &error) ||
      !OptionInt64(args, "count", 1, big, &request->count, &error)) {
    return FailUsage("audio", error);
  }
  if (!args.Has("output")) return FailUsage("audio", "missing -o OUT.wav");
  request->path = args.Get("output");
  request->overwrite = args.Has("yes");
  const int checked =
      CheckOutput(request->path, OutputRules{{args.positional[0]}, request->overwrite});
  if (checked != kExitOk) return checked;
  if (!IsStandardOutput(request->path) && !CheckWavName(request->path, &error)) {
    return FailUsage("audio", error);
  }
  if (args.Has("exact") && args.Has("frame-mode")) {
    return FailUsage("audio", "--exact and --frame-mode do not go together");
  }
  request->frameMode = args.Has("frame-mode");
  return kContinue;
}

// The export of the recorded samples themselves (exact), or of the pair the first frame does
// not record at the frame clock's rate.
int ExportRecorded(const DvSession& session, const AudioRequest& request, bool exact) {
  ExactExport job;
  job.exact = exact;
  job.stream = static_cast<uint32_t>(request.stream);
  job.channels = static_cast<uint32_t>(request.channels);
  job.start = request.start;
  job.count = request.count;
  job.path = request.path;
  job.overwrite = request.overwrite;
  return ExportExactAudio(session, job);
}

int FindStream(const DvSession& session, int64_t index, const TAV_AUDIO_STREAM_INFO** stream) {
  const auto& streams = session.Info().audioStreams;
  if (static_cast<size_t>(index) >= streams.size()) {
    PrintError("--stream " + std::to_string(index) + ": the file has " +
               std::to_string(streams.size()) + " audio stream" + (streams.size() == 1 ? "" : "s") +
               " (0 to " + std::to_string(streams.size() - 1) + ")");
    return kExitUsage;
  }
  *stream = streams[static_cast<size_t>(index)];
  if ((*stream)->sampleRate == 0) {
    PrintError(session.Path() + ": audio stream " + std::to_string(index) +
               " has no sampling rate");
    return kExitNotDv;
  }
  return kContinue;
}

// Checks the start against the samples the stream delivers and, sample-accurate, fits the
// count to them.
int FitRange(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream, AudioRequest* request) {
  // The record's total is nominal (samples per frame x frames); the library counts the
  // positions the frame clock really gives.
  const int64_t total = DeliverableSamples(session, stream);
  const int64_t start = request->start;
  if (start >= total) {
    PrintError("--start " + std::to_string(start) + " is outside the stream: it holds " +
               Counted(total, "sample") +
               (total > 0 ? " (0 to " + std::to_string(total - 1) + ")" : ""));
    return kExitUsage;
  }
  if (request->frameMode) return kContinue;
  if (request->count < 0) request->count = total - start;
  if (start + request->count > total) {
    PrintWarning("the stream holds " + Counted(total, "sample") + "; the range ends " +
                 Counted(start + request->count - total, "sample") +
                 " after it, and the WAV holds what there is");
    request->count = total - start;
  }
  return kContinue;
}

void WarnAboutGaps(const AudioJob& job, bool frameMode, bool countGiven) {
  // The stream's length is nominal (samples per frame x frames); a whole-stream export that
  // ends a little before it is the normal case, a range the user asked for is not.
  if (job.endedEarly && countGiven)
    PrintWarning("the file ends before the range; the WAV holds what there was");
  if (!job.silentFrames.empty()) {
    // Frame mode names the engine's reason; a range names the decoder's code for it.
    const std::string why = frameMode ? ": " + DescribeResult(job.silentCode)
                                      : " (" + std::string(ResultName(TAV_W_AUDIO_SILENCE)) + " " +
                                            Hex(TAV_W_AUDIO_SILENCE) + ")";
    PrintWarning(Counted(static_cast<int64_t>(job.silentFrames.size()), "frame") +
                 " had no usable audio and became silence" + why);
    PrintWarning("silent frames: " + FrameList(job.silentFrames, job.session->Video()));
  } else if (job.silence) {
    PrintWarning(DescribeResult(TAV_W_AUDIO_SILENCE));
  }
  if (job.concealed) PrintWarning(DescribeResult(TAV_W_ENGINE_AUDIO_CONCEALED));
}

int ExportStream(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream,
                 const AudioRequest& request, bool countGiven) {
  const std::string& path = request.path;
  WavWriter wav;
  const uint32_t channels =
      request.channels != 0 ? static_cast<uint32_t>(request.channels) : stream.channels;
  AudioJob job{&session, &stream, channels, request.start, request.count, &wav};
  // Sample-accurate output has its length known in advance, so that standard output may be
  // a pipe; frame mode's is known at the end.
  const int64_t declaredBytes = request.frameMode ? -1 : request.count * job.channels * 2;
  std::string error;
  if (!wav.Open(path, request.overwrite, job.channels, stream.sampleRate, &error, declaredBytes)) {
    return WriteFailed(path, error);
  }
  const int rc = request.frameMode ? RunFrameMode(&job, path) : RunSampleAccurate(&job, path);
  if (rc != kExitOk) return rc;
  if (!wav.Finish(&error)) return WriteFailed(path, error);
  WarnAboutGaps(job, request.frameMode, countGiven);
  // With the WAV on standard output, the summary goes to standard error.
  std::fprintf(wav.ToStandardOutput() ? stderr : stdout,
               "audio stream %u -> %s: %s, %s, %u Hz, 16-bit (%.3f s)\n", stream.index,
               wav.ToStandardOutput() ? "standard output" : path.c_str(),
               Counted(job.samplesWritten, "sample").c_str(),
               Counted(job.channels, "channel").c_str(), stream.sampleRate,
               static_cast<double>(job.samplesWritten) / stream.sampleRate);
  return kExitOk;
}

}  // namespace

int RunAudio(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun = BeginCommand("audio", argc, argv, first,
                                 {{"output", 'o', true},
                                  {"stream", 0, true},
                                  {"channels", 0, true},
                                  {"start", 0, true},
                                  {"count", 0, true},
                                  {"frame-mode", 0, false},
                                  {"exact", 0, false},
                                  {"yes", 'y', false}},
                                 1, 1, &args);
  if (begun != kContinue) return begun;
  AudioRequest request;
  const int read = ReadAudioRequest(args, &request);
  if (read != kContinue) return read;

  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  if (args.Has("exact")) return ExportRecorded(session, request, true);
  const auto& streams = session.Info().audioStreams;
  if (streams.size() == 0) {
    PrintError(session.Path() + ": the file has no audio streams");
    return kExitUsage;
  }
  if (static_cast<size_t>(request.stream) >= streams.size() && !request.frameMode &&
      LaterSegmentsRecord(session, request.stream)) {
    return ExportRecorded(session, request, false);
  }
  const TAV_AUDIO_STREAM_INFO* stream = nullptr;
  const int found = FindStream(session, request.stream, &stream);
  if (found != kContinue) return found;
  const int fitted = FitRange(session, *stream, &request);
  if (fitted != kContinue) return fitted;
  return ExportStream(session, *stream, request, args.Has("count"));
}

}  // namespace tavdv
