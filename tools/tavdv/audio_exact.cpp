// Exact-mode export: the recorded samples through the C API, checked to lie in segments of one
// sampling rate, since a WAV has one.
#include "audio_exact.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command_common.h"
#include "counted.h"
#include "messages.h"
#include <tavdv/tavdv.h>
#include "wav_writer.h"

namespace tavdv {

namespace {

// Largest read per pass, in samples per channel; one buffer of this size serves the whole export.
// A count of 100000 is read as 48000, 48000 and 4000.
constexpr uint32_t kChunkSamples = 48000;

// The segments of the file that record the stream, with the exact position each begins at.
struct StreamSegment {
  tavdv_audio_segment segment;
  // Counted in exact mode, so it compares with job.start only when job.exact is set. The end is
  // not stored: a segment runs up to the firstSample of the next element.
  int64_t firstSample;
};

// Asks twice: the first call, without a buffer, only learns the count, so "buffer too small" is an
// expected answer there. Results are appended to *out in the library's order, which RangeRate
// relies on to derive each segment's end.
uint32_t StreamSegments(tavdv_decoder* dv, uint32_t stream, std::vector<StreamSegment>* out) {
  size_t count = 0;
  uint32_t rc = tavdv_audio_segments(dv, nullptr, 0, &count);
  if (rc != TAVDV_OK && rc != TAVDV_E_BUFFER_TOO_SMALL) return rc;
  std::vector<tavdv_audio_segment> all(count);
  rc = tavdv_audio_segments(dv, all.data(), all.size(), &count);
  if (rc != TAVDV_OK) return rc;
  for (const tavdv_audio_segment& s : all) {
    // Stream numbers start at 0: a segment with 2 streams has 0 and 1, so it is left out for
    // stream 2.
    if (s.streams <= stream) continue;
    int64_t first = 0;
    uint32_t samples = 0;
    rc = tavdv_audio_frame_samples(dv, stream, TAVDV_AUDIO_EXACT, s.first_frame, &first, &samples);
    if (rc != TAVDV_OK) return rc;
    out->push_back({s, first});
  }
  return TAVDV_OK;
}

// The one rate of the segments that the range [start, end) touches; 0, after a message, when
// it crosses a change of rate.
uint32_t RangeRate(const std::vector<StreamSegment>& segments, int64_t start, int64_t end,
                   int64_t total) {
  uint32_t rate = 0;
  bool mixed = false;
  for (size_t k = 0; k < segments.size(); ++k) {
    const int64_t from = segments[k].firstSample;
    // The last segment is left open-ended here; only the listing below needs its real end, taken
    // from total.
    const int64_t to = k + 1 < segments.size() ? segments[k + 1].firstSample : INT64_MAX;
    // Both intervals are half-open. With segments starting at 0 and 96000, the range [0, 96000)
    // touches only the first, because the second begins at its end. A segment with no samples
    // cannot make the range mixed.
    if (to <= start || from >= end || to == from) continue;
    // Compared with the segment touched before, and never reset, so 48000, 32000, 48000 still
    // counts as mixed although the ends agree.
    if (rate != 0 && rate != segments[k].segment.sample_rate) mixed = true;
    rate = segments[k].segment.sample_rate;
  }
  if (!mixed) return rate;
  std::string parts;
  // Lists the stream's non-empty segments, also those outside the range, each with the options
  // that export just that one. With starts 0 and 96000 and a total of 128000, the second reads
  // --start 96000 --count 32000.
  for (size_t k = 0; k < segments.size(); ++k) {
    const int64_t to = k + 1 < segments.size() ? segments[k + 1].firstSample : total;
    if (to == segments[k].firstSample) continue;
    parts += "\n  frames " + std::to_string(segments[k].segment.first_frame) + "-" +
             std::to_string(segments[k].segment.last_frame) + ": " +
             std::to_string(segments[k].segment.sample_rate) + " Hz, --start " +
             std::to_string(segments[k].firstSample) + " --count " +
             std::to_string(to - segments[k].firstSample);
  }
  PrintError(
      "the recorded audio changes its sampling rate within the range, and a WAV holds "
      "one rate: export the segments one by one" +
      parts);
  return 0;
}

int CannotWrite(const std::string& path, const std::string& error) {
  PrintError(path + ": cannot write: " + error);
  return kExitCannotOpen;
}

// The samples the stream records in the mode (*total) and the range's length fitted to them
// (*count).
int FitRecordedRange(const DvSession& session, tavdv_decoder* dv, const ExactExport& job,
                     int64_t* total, int64_t* count) {
  // The mode decides how positions are numbered, so the total must be asked for in the same mode
  // that WriteRecordedSamples reads in.
  const uint32_t mode = job.exact ? TAVDV_AUDIO_EXACT : TAVDV_AUDIO_SYNC;
  const uint32_t rc = tavdv_audio_sample_count(dv, job.stream, mode, total);
  if (rc == TAVDV_E_AUDIO_STREAM) {
    PrintError("--stream " + std::to_string(job.stream) + ": no frame of the file records it");
    return kExitUsage;
  }
  if (rc != TAVDV_OK) return FailWithResult(session.Path() + ": recorded audio", rc);
  // A start equal to the total is refused too, as positions end at total - 1; a total of 0
  // therefore refuses every start.
  if (job.start >= *total) {
    PrintError("--start " + std::to_string(job.start) +
               " is outside the recorded audio: " + Counted(*total, "sample") +
               (*total > 0 ? " (0 to " + std::to_string(*total - 1) + ")" : ""));
    return kExitUsage;
  }
  *count = job.count < 0 ? *total - job.start : job.count;
  // The sum cannot overflow with values from the command line, which are each capped at a quarter
  // of the int64_t maximum. With total 100000, start 90000 and count 20000, the warning says 10000
  // and the count becomes 10000.
  if (job.start + *count > *total) {
    PrintWarning("the stream records " + Counted(*total, "sample") + "; the range ends " +
                 Counted(job.start + *count - *total, "sample") +
                 " after it, and the WAV holds what there is");
    *count = *total - job.start;
  }
  return kContinue;
}

// The WAV's one sampling rate: in exact mode the recorded segments' over the range, else the
// frame clock's.
int ExportRate(const DvSession& session, tavdv_decoder* dv, const ExactExport& job, int64_t count,
               int64_t total, uint32_t* rate) {
  // Frame-clock positions need no segment check; the rate is that of the first audio entry,
  // whichever stream is exported.
  if (!job.exact) {
    tavdv_stream_info info;
    tavdv_get_stream_info(dv, &info);
    *rate = info.audio[0].sample_rate;
    return kContinue;
  }
  std::vector<StreamSegment> segments;
  const uint32_t rc = StreamSegments(dv, job.stream, &segments);
  if (rc != TAVDV_OK) return FailWithResult(session.Path() + ": audio segments", rc);
  *rate = RangeRate(segments, job.start, job.start + count, total);
  return *rate == 0 ? kExitUsage : kContinue;
}

struct ExactWrite {
  // Samples per channel, and also the read cursor: the next position is job.start + written.
  int64_t written = 0;
  bool silence = false;
  bool concealed = false;
};

// The range, a chunk at a time, into the open WAV.
int WriteRecordedSamples(tavdv_decoder* dv, const ExactExport& job, int64_t count,
                         uint32_t channels, WavWriter* wav, ExactWrite* out) {
  std::vector<int16_t> buffer(static_cast<size_t>(kChunkSamples) * channels);
  std::string error;
  while (out->written < count) {
    const auto n = static_cast<uint32_t>(std::min<int64_t>(kChunkSamples, count - out->written));
    const int64_t position = job.start + out->written;
    size_t bytes = 0;
    const uint32_t rc = job.exact ? tavdv_read_audio_exact(dv, job.stream, position, n, channels,
                                                           buffer.data(), buffer.size() * 2, &bytes)
                                  : tavdv_read_audio(dv, job.stream, position, n, channels,
                                                     buffer.data(), buffer.size() * 2, &bytes);
    // Warning codes must get past this check, since the two flags below are taken from them.
    if (tavdv_failed(rc)) {
      return FailWithResult("recorded audio at sample " + std::to_string(position), rc);
    }
    // Each code covers one chunk only, so the flags accumulate over the range.
    out->silence = out->silence || rc == TAVDV_W_AUDIO_SILENCE;
    out->concealed = out->concealed || rc == TAVDV_W_AUDIO_CONCEALED;
    if (!wav->Write(reinterpret_cast<const uint8_t*>(buffer.data()), bytes, &error)) {
      return CannotWrite(job.path, error);
    }
    out->written += n;
  }
  return kExitOk;
}

}  // namespace

// The order matters: the count is fitted to the recording first, because both the rate check and
// the WAV's declared length use it, and the rate is settled before the WAV is opened, so a refused
// range leaves the output untouched.
int ExportExactAudio(const DvSession& session, const ExactExport& job) {
  tavdv_decoder* dv = nullptr;
  const uint32_t rc = session.TapeHandle(&dv);
  if (rc != TAVDV_OK) return FailWithResult(session.Path(), rc);
  int64_t total = 0;
  int64_t count = 0;
  const int fitted = FitRecordedRange(session, dv, job, &total, &count);
  if (fitted != kContinue) return fitted;
  uint32_t rate = 0;
  const int rated = ExportRate(session, dv, job, count, total, &rate);
  if (rated != kContinue) return rated;

  const uint32_t channels = job.channels != 0 ? job.channels : 2;
  std::string error;
  WavWriter wav;
  // The length is declared up front, in bytes: 48000 samples in 2 channels make 192000.
  if (!wav.Open(job.path, job.overwrite, channels, rate, &error, count * channels * 2)) {
    return CannotWrite(job.path, error);
  }
  ExactWrite result;
  const int wrote = WriteRecordedSamples(dv, job, count, channels, &wav, &result);
  if (wrote != kExitOk) return wrote;
  if (!wav.Finish(&error)) return CannotWrite(job.path, error);
  if (result.silence) PrintWarning(DescribeResult(TAVDV_W_AUDIO_SILENCE));
  if (result.concealed) PrintWarning(DescribeResult(TAVDV_W_AUDIO_CONCEALED));
  // Standard output may be carrying the WAV itself, and text there would corrupt it.
  std::fprintf(wav.ToStandardOutput() ? stderr : stdout,
               "audio stream %u%s -> %s: %s, %s, %u Hz, 16-bit (%.3f s)\n", job.stream,
               job.exact ? " (exact: every recorded sample)" : "",
               wav.ToStandardOutput() ? "standard output" : job.path.c_str(),
               Counted(result.written, "sample").c_str(), Counted(channels, "channel").c_str(),
               rate, static_cast<double>(result.written) / rate);
  return kExitOk;
}

}  // namespace tavdv
