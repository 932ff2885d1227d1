// tavdv info: the stream's properties as text or JSON.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "cadence_report.h"
#include "command_common.h"
#include "commands.h"
#include "counted.h"
#include "messages.h"
#include "tape.h"
#include "text_format.h"
#include "timecode.h"

namespace tavdv {

namespace {

const char* AspectText(uint32_t attr) { return attr == TAV_VIDEO_ASPECT_16_9 ? "16:9" : "4:3"; }
const char* ChromaText(uint32_t attr) {
  return attr == TAV_VIDEO_CHROMA_420 ? "4:2:0" : attr == TAV_VIDEO_CHROMA_422 ? "4:2:2" : "4:1:1";
}
// 25, 50 or 100: the kind of DV, from the frame's DIF channels (120000 or 144000 bytes each);
// 720-line frames, two channels, come twice as often.
uint32_t Megabits(const DvSession& s) {
  const uint32_t channel = s.Video().is625 != 0 ? tav::kFrameSize625 : tav::kFrameSize525;
  return 25 * (s.FrameSize() / channel) * (s.Video().imageHeight == 720 ? 2 : 1);
}
// ", 50 Mb/s" for the wider kinds; nothing for 25 Mb/s, which most files are.
std::string KindText(const DvSession& s) {
  const uint32_t megabits = Megabits(s);
  return megabits == 25 ? std::string() : ", " + std::to_string(megabits) + " Mb/s";
}
bool IsHd(const TAV_VIDEO_STREAM_INFO& v) { return v.imageHeight == 1080 || v.imageHeight == 720; }
const char* SystemText(const TAV_VIDEO_STREAM_INFO& v) {
  return SystemName(v.imageHeight, v.is625 != 0);
}
// A stretch of one frame size: the stream's own system where it has the stream's frames (two
// DIF channels a frame are 50 Mb/s or 720-line ones, which the size alone does not tell),
// else four DIF channels a frame are 1080-line frames.
const char* SegmentText(const DvSession& s, const TAV_SOURCE_SEGMENT& g) {
  if (g.frameSize == s.FrameSize() && (g.is625 != 0) == (s.Video().is625 != 0)) {
    return SystemText(s.Video());
  }
  const uint32_t channel = g.is625 != 0 ? tav::kFrameSize625 : tav::kFrameSize525;
  if (g.frameSize == 4 * channel) return g.is625 != 0 ? "1080/50i" : "1080/60i";
  return g.is625 != 0 ? "625/50" : "525/60";
}
// " (PAL)" or " (NTSC)" after a 25 or 50 Mb/s system's name.
const char* BroadcastText(const TAV_VIDEO_STREAM_INFO& v) {
  if (IsHd(v)) return "";
  return v.is625 ? " (PAL)" : " (NTSC)";
}
// " (shown 1920x1080)" for a picture stored narrower than it is shown.
std::string DisplayText(const TAV_VIDEO_STREAM_INFO& v) {
  if (tav::DisplayWidth(v) == v.imageWidth) return std::string();
  return " (shown " + std::to_string(tav::DisplayWidth(v)) + "x" +
         std::to_string(tav::DisplayHeight(v)) + ")";
}
const char* LayoutText(uint32_t layout) {
  return layout == TAV_CHANNEL_LAYOUT_MONO     ? "mono"
         : layout == TAV_CHANNEL_LAYOUT_STEREO ? "stereo"
                                               : "other";
}
std::string BitsText(uint32_t bits) {
  return bits == 12 ? "12-bit non-linear (delivered as 16-bit)" : std::to_string(bits) + "-bit";
}

// The file's own frame rate. Under pulldown removal the record carries the film rate
// instead, and the file's rate follows from its system.
void NativeRate(const DvSession& s, uint32_t* num, uint32_t* den) {
  const TAV_VIDEO_STREAM_INFO& v = s.Video();
  if (s.PulldownActive()) {
    *num = 30000u;
    *den = 1001u;
  } else {
    *num = v.frameRateNum;
    *den = v.frameRateDen;
  }
}

// The file's audio as the library counts it: the positions each stream serves, the samples its
// frames record, and the segments of one audio mode.
struct AudioReport {
  std::vector<int64_t> samples;   // per stream of the record: positions served
  std::vector<int64_t> recorded;  // per stream of the record: samples recorded (-1: unknown)
  std::vector<tavdv_audio_segment> segments;
};

int ReadAudioReport(const DvSession& s, AudioReport* report) {
  tavdv_decoder* dv = nullptr;
  uint32_t rc = s.TapeHandle(&dv);
  if (rc != TAVDV_OK) return FailWithResult(s.Path(), rc);
  size_t count = 0;
  rc = tavdv_audio_segments(dv, nullptr, 0, &count);
  if (rc == TAVDV_E_BUFFER_TOO_SMALL || rc == TAVDV_OK) {
    report->segments.resize(count);
    rc = tavdv_audio_segments(dv, report->segments.data(), count, &count);
  }
  if (rc != TAVDV_OK) return FailWithResult(s.Path() + ": audio segments", rc);
  for (const TAV_AUDIO_STREAM_INFO* a : s.Info().audioStreams) {
    int64_t served = a->totalSamples;
    int64_t recorded = -1;
    if (tavdv_audio_sample_count(dv, a->index, TAVDV_AUDIO_SYNC, &served) != TAVDV_OK) {
      served = a->totalSamples;
    }
    if (tavdv_audio_sample_count(dv, a->index, TAVDV_AUDIO_EXACT, &recorded) != TAVDV_OK) {
      recorded = -1;
    }
    report->samples.push_back(served);
    report->recorded.push_back(recorded);
  }
  return kExitOk;
}

std::string SegmentText(const tavdv_audio_segment& a) {
  if (a.sample_rate == 0) return "no audio";
  return std::to_string(a.sample_rate) + " Hz, " + Counted(2 * a.streams, "channel") + " (" +
         Counted(a.streams, "stream") + "), " + BitsText(a.quantization_bits) + ", " +
         (a.locked != 0 ? "locked" : "unlocked");
}

void PrintSegmentsText(const AudioReport& audio) {
  if (audio.segments.empty()) return;
  std::printf("audio segments: %zu%s\n", audio.segments.size(),
              audio.segments.size() > 1 ? " (the audio mode changes)" : "");
  for (const tavdv_audio_segment& a : audio.segments) {
    std::printf("  frames %" PRId64 "-%" PRId64 ": %s\n", a.first_frame, a.last_frame,
                SegmentText(a).c_str());
  }
}

void PrintSegmentsJson(const AudioReport& audio) {
  std::printf("  \"audioSegments\": [");
  for (size_t k = 0; k < audio.segments.size(); ++k) {
    const tavdv_audio_segment& a = audio.segments[k];
    std::printf("%s\n    {\"startFrame\": %" PRId64 ", \"endFrame\": %" PRId64
                ", \"audioRate\": %u, \"streams\": %u, \"audioBits\": %u, \"locked\": %s}",
                k == 0 ? "" : ",", a.first_frame, a.last_frame, a.sample_rate, a.streams,
                a.quantization_bits, a.locked != 0 ? "true" : "false");
  }
  std::printf("%s],\n", audio.segments.empty() ? "" : "\n  ");
}

// The overall rate over the exact duration of the file's whole frames, their bits over
// frames x den / num seconds (the record's figure divides by whole seconds plus one, hosts may
// rely on that, a user cannot): the count cancels out.
uint32_t ExactBitRate(const DvSession& s) {
  if (s.WholeFrames() == 0) return 0;
  uint32_t num = 0;
  uint32_t den = 0;
  NativeRate(s, &num, &den);
  const uint64_t bitsPerFrame = static_cast<uint64_t>(s.FrameSize()) * 8;
  return static_cast<uint32_t>((bitsPerFrame * num + den / 2) / den);
}

void PrintTapeText(const TapeSummary& tape) {
  if (tape.firstTimecode.empty()) {
    std::printf("tape timecode: none recorded\n");
  } else {
    std::printf("tape timecode: %s to %s%s\n", tape.firstTimecode.c_str(),
                tape.lastTimecode.c_str(),
                tape.timecodeState == TAVDV_TIMECODE_FROZEN ? " (standing still: no recording is "
                                                              "split by it)"
                                                            : "");
  }
  if (tape.firstRecorded.empty()) {
    std::printf("recorded:      no recording date or time\n");
  } else {
    std::printf("recorded:      %s to %s\n", tape.firstRecorded.c_str(), tape.lastRecorded.c_str());
  }
  std::printf("recordings:    %zu (tavdv recordings lists them)\n", tape.recordings);
}

void PrintTapeJson(const TapeSummary& tape) {
  std::printf("  \"tapeTimecode\": {\"first\": %s, \"last\": %s},\n",
              tape.firstTimecode.empty() ? "null" : JsonString(tape.firstTimecode).c_str(),
              tape.lastTimecode.empty() ? "null" : JsonString(tape.lastTimecode).c_str());
  std::printf("  \"recorded\": {\"first\": %s, \"last\": %s},\n",
              tape.firstRecorded.empty() ? "null" : JsonString(tape.firstRecorded).c_str(),
              tape.lastRecorded.empty() ? "null" : JsonString(tape.lastRecorded).c_str());
  std::printf("  \"recordings\": %zu,\n", tape.recordings);
  static const char* const kStates[] = {"running", "partly", "frozen", "absent"};
  std::printf("  \"tapeTimecodeState\": \"%s\",\n", kStates[tape.timecodeState & 3u]);
}

const char* ContainerKey(uint32_t container) {
  switch (container) {
    case TAV_CONTAINER_AVI:
      return "avi";
    case TAV_CONTAINER_QUICKTIME:
      return "quicktime";
    case TAV_CONTAINER_MATROSKA:
      return "matroska";
    default:
      return "raw";
  }
}

// How the frames were found, as info says it.
const char* IndexText(uint32_t index) {
  switch (index) {
    case TAV_FRAME_INDEX_RAW_SCAN:
      return "each frame's header";
    case TAV_FRAME_INDEX_RAW_GRID:
      return "no readable first header: frames of the probed size";
    case TAV_FRAME_INDEX_AVI_IDX1:
      return "its idx1 index";
    case TAV_FRAME_INDEX_OPENDML:
      return "its OpenDML index";
    case TAV_FRAME_INDEX_AVI_SCAN:
      return "a walk of its movi chunks (no index)";
    case TAV_FRAME_INDEX_QUICKTIME:
      return "its sample tables";
    default:
      return "a walk of its clusters";
  }
}

const char* IndexKey(uint32_t index) {
  switch (index) {
    case TAV_FRAME_INDEX_RAW_SCAN:
      return "headers";
    case TAV_FRAME_INDEX_RAW_GRID:
      return "grid";
    case TAV_FRAME_INDEX_AVI_IDX1:
      return "idx1";
    case TAV_FRAME_INDEX_OPENDML:
      return "opendml";
    case TAV_FRAME_INDEX_AVI_SCAN:
      return "movi-walk";
    case TAV_FRAME_INDEX_QUICKTIME:
      return "sample-tables";
    default:
      return "cluster-walk";
  }
}

// An AVI's PCM track (type 2 carries a copy of the DV audio there) against the DV frames' own
// audio, stream 0: "" when there is none, else its description and whether it differs.
std::string PcmTrackText(const DvSession& s, const AudioReport& audio) {
  const TAV_SOURCE_INFO& src = s.Source();
  if (src.pcmChannels == 0) return "";
  std::string text =
      std::to_string(src.pcmSampleRate) + " Hz, " + Counted(src.pcmChannels, "channel") + ", " +
      std::to_string(src.pcmBits) + "-bit, " +
      (src.pcmSamples < 0 ? std::string("samples not known") : Counted(src.pcmSamples, "sample"));
  if (s.Info().audioStreams.size() == 0) return text + ": the DV frames carry no audio";
  const TAV_AUDIO_STREAM_INFO& a = *s.Info().audioStreams[0];
  const int64_t dvSamples = !audio.recorded.empty() && audio.recorded[0] >= 0 ? audio.recorded[0]
                            : !audio.samples.empty()                          ? audio.samples[0]
                                                                              : a.totalSamples;
  std::vector<std::string> differences;
  if (src.pcmSampleRate != a.sampleRate) {
    differences.push_back(std::to_string(src.pcmSampleRate) + " Hz against " +
                          std::to_string(a.sampleRate));
  }
  if (src.pcmChannels != a.channels) {
    differences.push_back(Counted(src.pcmChannels, "channel") + " against " +
                          std::to_string(a.channels));
  }
  // The same recording may be cut a frame's audio apart; more is another length.
  const int64_t slack = static_cast<int64_t>(a.sampleRate) / 24;
  if (src.pcmSamples >= 0 &&
      (src.pcmSamples > dvSamples + slack || src.pcmSamples + slack < dvSamples)) {
    differences.push_back(Counted(src.pcmSamples, "sample") + " against " +
                          std::to_string(dvSamples));
  }
  if (differences.empty()) return text + ": as the DV audio";
  std::string joined;
  for (const std::string& d : differences) joined += (joined.empty() ? "" : ", ") + d;
  return text + ": differs from the DV audio (" + joined + ")";
}

void PrintSourceText(const DvSession& s) {
  const TAV_SOURCE_INFO& src = s.Source();
  const std::string container = ContainerText(src);
  std::printf("container:     %s, frames found by %s\n", container.c_str(),
              IndexText(src.frameIndex));
  if (src.containerAudioTracks > 0) {
    std::printf("               %s beside the DV, not used: the DV frames' own audio is served\n",
                Counted(src.containerAudioTracks, "audio track").c_str());
  }
  if (src.skippedBytes > 0) {
    std::printf("skipped:       %s before the first whole frame\n",
                Counted(src.skippedBytes, "byte").c_str());
  }
  const std::vector<TAV_SOURCE_SEGMENT> segments = s.Segments();
  if (segments.size() > 1) {
    std::printf("systems:       %zu stretches of one system\n", segments.size());
    for (const TAV_SOURCE_SEGMENT& g : segments) {
      std::printf("               frames %" PRId64 "-%" PRId64 ": %s, %u-byte frames\n",
                  g.firstFrame, g.firstFrame + g.frameCount - 1, SegmentText(s, g), g.frameSize);
    }
  }
}

void PrintSourceJson(const DvSession& s) {
  const TAV_SOURCE_INFO& src = s.Source();
  std::printf("  \"container\": \"%s\",\n", ContainerKey(src.container));
  if (src.container == TAV_CONTAINER_AVI) std::printf("  \"aviType\": %u,\n", src.aviType);
  std::printf("  \"frameIndex\": \"%s\",\n", IndexKey(src.frameIndex));
  std::printf("  \"containerAudioTracks\": %u,\n", src.containerAudioTracks);
  std::printf("  \"skippedBytes\": %" PRId64 ",\n", src.skippedBytes);
  std::printf("  \"systems\": [");
  bool first = true;
  for (const TAV_SOURCE_SEGMENT& g : s.Segments()) {
    std::printf("%s\n    {\"fromFrame\": %" PRId64 ", \"frameCount\": %" PRId64
                ", \"system\": \"%s\", \"bytesPerFrame\": %u}",
                first ? "" : ",", g.firstFrame, g.frameCount, SegmentText(s, g), g.frameSize);
    first = false;
  }
  std::printf("%s],\n", first ? "" : "\n  ");
}

void PrintText(const DvSession& s, const TapeSummary& tape, const AudioReport& audio) {
  const TAV_STREAM_INFO& info = s.Info();
  const TAV_VIDEO_STREAM_INFO& v = s.Video();
  uint32_t num = 0;
  uint32_t den = 0;
  NativeRate(s, &num, &den);
  std::printf("file:          %s\n", s.Path().c_str());
  PrintSourceText(s);
  const std::string pcm = PcmTrackText(s, audio);
  if (!pcm.empty()) std::printf("PCM track:     %s\n", pcm.c_str());
  std::printf("system:        %s%s%s, %u-byte frames\n", SystemText(v), BroadcastText(v),
              KindText(s).c_str(), s.FrameSize());
  std::printf("frame rate:    %u/%u (%s frames/s)\n", num, den, RateText(num, den).c_str());
  std::printf("picture:       %ux%u%s, %s, %s chroma\n", v.imageWidth, v.imageHeight,
              DisplayText(v).c_str(), AspectText(v.videoAttr1), ChromaText(v.videoAttr2));
  std::printf("frames:        %" PRId64 "\n", s.NativeFrames());
  std::printf("duration:      %s (%u ms), timecode of the last frame %s\n",
              MillisecondsToClock(info.durationMs).c_str(), info.durationMs,
              FrameToTimecode(s.NativeFrames() - 1, num, den).c_str());
  PrintTapeText(tape);
  if (s.PulldownRequested()) {
    if (s.PulldownActive()) {
      std::printf("film frames:   %" PRId64 " at %u/%u (%s frames/s), 2:3 pulldown removed\n",
                  v.frameCount, v.frameRateNum, v.frameRateDen,
                  RateText(v.frameRateNum, v.frameRateDen).c_str());
    } else {
      std::printf("film frames:   none: %s\n", NoFilmReason(s).c_str());
    }
    PrintCadenceText(s);
  }
  std::printf("bit rate:      %u b/s video, %u b/s overall\n", v.bitRate, ExactBitRate(s));
  if (info.audioStreams.size() == 0) std::printf("audio:         none\n");
  for (size_t k = 0; k < info.audioStreams.size(); ++k) {
    const TAV_AUDIO_STREAM_INFO* a = info.audioStreams[k];
    const std::string recorded =
        audio.recorded[k] >= 0 ? " (" + std::to_string(audio.recorded[k]) + " recorded)" : "";
    std::printf("audio %u:       %u Hz, %s (%s), %s, %s, %s%s\n", a->index, a->sampleRate,
                Counted(a->channels, "channel").c_str(), LayoutText(a->channelLayout),
                BitsText(a->audioAttr1).c_str(),
                a->audioAttr2 == TAV_AUDIO_LOCKED ? "locked" : "unlocked",
                Counted(audio.samples[k], "sample").c_str(), recorded.c_str());
  }
  PrintSegmentsText(audio);
  if (s.TrailingBytes() == 0) {
    std::printf("trailing:      none (%s = %s)\n", Counted(s.FileSize(), "byte").c_str(),
                Counted(s.WholeFrames(), "whole frame").c_str());
  } else {
    std::printf("trailing:      %s beyond %s (a partial frame, not served)\n",
                Counted(s.TrailingBytes(), "byte").c_str(),
                Counted(s.WholeFrames(), "whole frame").c_str());
  }
}

void PrintJson(const DvSession& s, const TapeSummary& tape, const AudioReport& audio) {
  const TAV_STREAM_INFO& info = s.Info();
  const TAV_VIDEO_STREAM_INFO& v = s.Video();
  uint32_t num = 0;
  uint32_t den = 0;
  NativeRate(s, &num, &den);
  std::printf("{\n");
  std::printf("  \"file\": %s,\n", JsonString(s.Path()).c_str());
  PrintSourceJson(s);
  const std::string pcm = PcmTrackText(s, audio);
  std::printf("  \"pcmTrack\": %s,\n", pcm.empty() ? "null" : JsonString(pcm).c_str());
  std::printf("  \"system\": \"%s\",\n", SystemText(v));
  std::printf("  \"frameSize\": %u,\n", s.FrameSize());
  std::printf("  \"megabits\": %u,\n", Megabits(s));
  std::printf("  \"frameRate\": {\"num\": %u, \"den\": %u},\n", num, den);
  std::printf("  \"width\": %u,\n  \"height\": %u,\n", v.imageWidth, v.imageHeight);
  std::printf("  \"displayWidth\": %u,\n  \"displayHeight\": %u,\n", tav::DisplayWidth(v),
              tav::DisplayHeight(v));
  std::printf("  \"aspect\": \"%s\",\n  \"chroma\": \"%s\",\n", AspectText(v.videoAttr1),
              ChromaText(v.videoAttr2));
  std::printf("  \"frames\": %" PRId64 ",\n", s.NativeFrames());
  std::printf("  \"durationMs\": %u,\n", info.durationMs);
  if (s.PulldownRequested()) {
    if (s.PulldownActive()) {
      std::printf("  \"filmFrames\": %" PRId64 ",\n", v.frameCount);
      std::printf("  \"filmFrameRate\": {\"num\": %u, \"den\": %u},\n", v.frameRateNum,
                  v.frameRateDen);
    } else {
      std::printf("  \"filmFrames\": null,\n");
    }
    PrintCadenceJson(s);
  }
  std::printf("  \"videoBitRate\": %u,\n  \"bitRate\": %u,\n  \"recordBitRate\": %u,\n", v.bitRate,
              ExactBitRate(s), info.bitRate);
  std::printf("  \"audio\": [");
  bool first = true;
  for (size_t k = 0; k < info.audioStreams.size(); ++k) {
    const TAV_AUDIO_STREAM_INFO* a = info.audioStreams[k];
    const std::string recorded =
        audio.recorded[k] >= 0 ? std::to_string(audio.recorded[k]) : std::string("null");
    std::printf(
        "%s\n    {\"index\": %u, \"sampleRate\": %u, \"channels\": %u, \"bits\": %u, "
        "\"locked\": %s, \"totalSamples\": %" PRId64 ", \"recordedSamples\": %s}",
        first ? "" : ",", a->index, a->sampleRate, a->channels, a->audioAttr1,
        a->audioAttr2 == TAV_AUDIO_LOCKED ? "true" : "false", audio.samples[k], recorded.c_str());
    first = false;
  }
  std::printf("%s],\n", first ? "" : "\n  ");
  PrintSegmentsJson(audio);
  PrintTapeJson(tape);
  std::printf("  \"fileSize\": %" PRId64 ",\n", s.FileSize());
  std::printf("  \"trailingBytes\": %" PRId64 "\n", s.TrailingBytes());
  std::printf("}\n");
}

// A header of the other system inside a stretch of this one (not where a stretch of that
// system begins) leaves its frame undecodable: say so, with how many and where the first is.
void WarnOfOtherSystemFrames(const DvSession& s) {
  const bool is625 = s.Video().is625 != 0;
  const int64_t count = s.Source().strayHeaderFrames;
  if (count == 0) return;
  PrintWarning(Counted(count, "frame") + " of the file begin" + (count == 1 ? "s" : "") +
               " with a " + (is625 ? "525/60" : "625/50") + " header, the first at frame " +
               std::to_string(s.Source().firstStrayHeaderFrame) + "; the file is served as " +
               (is625 ? "625/50" : "525/60") + " and those frames do not decode");
}

}  // namespace

int RunInfo(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun =
      BeginCommand("info", argc, argv, first, {{"json", 0, false}, kPulldownOption}, 1, 1, &args);
  if (begun != kContinue) return begun;
  PulldownChoice pulldown;
  std::string error;
  if (!ReadPulldown(args, &pulldown, &error)) return FailUsage("info", error);

  DvSession session;
  const int opened = session.Open(args.positional[0], pulldown);
  if (opened != kExitOk) return opened;
  WarnOfOtherSystemFrames(session);
  TapeSummary tape;
  const int summarized = SummarizeTape(session, &tape);
  if (summarized != kExitOk) return summarized;
  AudioReport audio;
  const int reported = ReadAudioReport(session, &audio);
  if (reported != kExitOk) return reported;
  if (args.Has("json")) {
    PrintJson(session, tape, audio);
  } else {
    PrintText(session, tape, audio);
  }
  return kExitOk;
}

}  // namespace tavdv
