// tavdv check: a damage report over the whole file from each frame's block statuses, audio
// error codes and packs, without decoding a picture.
#include <algorithm>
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

struct Event {
  int64_t frame;
  std::string what;
};

struct Summary {
  int64_t frames = 0;
  int64_t damaged = 0;
  int64_t worstFirst = -1;
  int64_t worstLast = -1;
  uint64_t badBlocks = 0;
  uint64_t blocks = 0;
};

std::string Notes(const FrameFacts& f, uint32_t breakReasons) {
  std::vector<std::string> notes;
  if (f.readCode != 0) notes.push_back("cannot be read (" + Hex(f.readCode) + ")");
  if (f.partialBytes != 0) {
    notes.push_back("partial frame: the file ends " + Counted(f.partialBytes, "byte") +
                    " into it (truncated)");
  }
  if (f.metaCode == TAVDV_METADATA_E_NOT_DV) notes.push_back("not a DV frame");
  if (f.meta.blank) notes.push_back("blank");
  if (f.meta.other_system) {
    notes.push_back(std::string("a ") + (f.meta.dsf ? "625/50" : "525/60") + " frame");
  }
  if (breakReasons != 0) notes.push_back("new recording: " + BreakText(breakReasons));
  std::string text;
  for (const std::string& n : notes) text += (text.empty() ? "" : "; ") + n;
  return text;
}

const char* SystemName(const FrameFacts& f, bool fileIs625) {
  if (f.readCode != 0 || f.metaCode != 0 || f.meta.blank) return nullptr;
  const bool is625 = f.meta.other_system ? !fileIs625 : fileIs625;
  return is625 ? "625/50" : "525/60";
}

}  // namespace

int RunCheck(int argc, char** argv, int first) {
  ParsedArgs args;
  const int begun =
      BeginCommand("check", argc, argv, first,
                   {{"json", 0, false}, {"csv", 0, false}, {"all", 0, false}}, 1, 1, &args);
  if (begun != kContinue) return begun;
  if (args.Has("json") && args.Has("csv")) {
    return FailUsage("check", "--json and --csv exclude each other");
  }
  DvSession session;
  const int opened = session.Open(args.positional[0]);
  if (opened != kExitOk) return opened;
  const bool is625 = session.Video().is625 != 0;
  const int64_t frames = session.WholeFrames();

  ProgressBar bar(StderrIsTerminal(), frames);
  std::vector<FrameFacts> facts;
  if (!ReadTape(session, 0, frames - 1, &bar, &facts)) return FailInterrupted();
  bar.Finish();

  std::vector<uint32_t> breakAt(facts.size(), 0);
  std::vector<Event> events;
  for (const RecordingBreak& b : FindRecordingBreaks(facts, is625)) {
    breakAt[static_cast<size_t>(b.frame)] = b.reasons;
    events.push_back({b.frame, "new recording: " + BreakText(b.reasons)});
  }
  const char* lastSystem = nullptr;
  for (size_t n = 0; n < facts.size(); ++n) {
    const char* system = SystemName(facts[n], is625);
    if (system == nullptr) continue;
    if (lastSystem != nullptr && std::string(system) != lastSystem) {
      events.push_back({static_cast<int64_t>(n), std::string("system change to ") + system});
    }
    lastSystem = system;
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  // A file cut inside a frame is damaged there: the partial frame is reported as one.
  if (session.TrailingBytes() > 0) {
    FrameFacts partial;
    partial.partialBytes = session.TrailingBytes();
    facts.push_back(partial);
    breakAt.push_back(0);
  }

  Summary summary;
  summary.frames = static_cast<int64_t>(facts.size());
  int64_t runStart = -1;
  for (size_t n = 0; n < facts.size(); ++n) {
    const FrameFacts& f = facts[n];
    summary.blocks += f.meta.total_video_blocks;
    summary.badBlocks += f.meta.error_video_blocks + f.meta.concealed_video_blocks;
    if (!f.Damaged()) {
      runStart = -1;
      continue;
    }
    ++summary.damaged;
    if (runStart < 0) runStart = static_cast<int64_t>(n);
    if (summary.worstFirst < 0 ||
        static_cast<int64_t>(n) - runStart > summary.worstLast - summary.worstFirst) {
      summary.worstFirst = runStart;
      summary.worstLast = static_cast<int64_t>(n);
    }
  }
  const double share = summary.blocks == 0 ? 0.0 : 100.0 * summary.badBlocks / summary.blocks;
  const bool all = args.Has("all");
  const bool json = args.Has("json");
  const bool csv = args.Has("csv");

  if (csv) {
    std::printf(
        "frame,timecode,video_error_blocks,concealed_blocks,audio_error_samples_1,"
        "audio_error_samples_2,damaged,notes\n");
  } else if (json) {
    std::printf("{\n  \"file\": %s,\n  \"framesChecked\": %" PRId64
                ",\n  \"damagedFrames\": %" PRId64 ",\n  \"trailingBytes\": %" PRId64 ",\n",
                JsonString(session.Path()).c_str(), summary.frames, summary.damaged,
                session.TrailingBytes());
    if (summary.worstFirst < 0) {
      std::printf("  \"worstStretch\": null,\n");
    } else {
      std::printf("  \"worstStretch\": {\"first\": %" PRId64 ", \"last\": %" PRId64
                  ", \"frames\": %" PRId64 "},\n",
                  summary.worstFirst, summary.worstLast,
                  summary.worstLast - summary.worstFirst + 1);
    }
    std::printf("  \"videoBlocks\": %" PRIu64 ",\n  \"badVideoBlocks\": %" PRIu64
                ",\n  \"badVideoBlockPercent\": %.4f,\n  \"frames\": [",
                summary.blocks, summary.badBlocks, share);
  } else {
    std::printf("%s: %s checked%s, %" PRId64 " damaged\n", session.Path().c_str(),
                Counted(summary.frames, "frame").c_str(),
                session.TrailingBytes() > 0 ? " (the last one partial)" : "", summary.damaged);
    if (summary.worstFirst >= 0) {
      std::printf("worst stretch: frames %" PRId64 " to %" PRId64 " (%" PRId64 " frame%s)\n",
                  summary.worstFirst, summary.worstLast, summary.worstLast - summary.worstFirst + 1,
                  summary.worstLast == summary.worstFirst ? "" : "s");
    }
    std::printf("video blocks in error or concealed: %" PRIu64 " of %" PRIu64 " (%.3f%%)\n",
                summary.badBlocks, summary.blocks, share);
    if (summary.damaged > 0 || all) {
      std::printf("frame      tape timecode  video errors  concealed  audio errors  notes\n");
    }
  }
  bool firstRow = true;
  for (size_t n = 0; n < facts.size(); ++n) {
    const FrameFacts& f = facts[n];
    const bool damaged = f.Damaged();
    if (!damaged && !all) continue;
    const std::string tc = TapeTimecode(f.meta.timecode);
    const std::string notes = Notes(f, breakAt[n]);
    const tavdv_frame_metadata& m = f.meta;
    if (csv) {
      std::printf("%zu,%s,%u,%u,%u,%u,%d,%s\n", n, CsvField(tc).c_str(), m.error_video_blocks,
                  m.concealed_video_blocks, m.audio_error_samples[0], m.audio_error_samples[1],
                  damaged ? 1 : 0, CsvField(notes).c_str());
    } else if (json) {
      std::printf(
          "%s\n    {\"frame\": %zu, \"timecode\": %s, \"videoErrorBlocks\": %u, "
          "\"concealedBlocks\": %u, \"audioErrorSamples\": [%u, %u], \"damaged\": %s, "
          "\"notes\": %s}",
          firstRow ? "" : ",", n, tc.empty() ? "null" : JsonString(tc).c_str(),
          m.error_video_blocks, m.concealed_video_blocks, m.audio_error_samples[0],
          m.audio_error_samples[1], damaged ? "true" : "false", JsonString(notes).c_str());
    } else {
      std::printf("%-9zu  %-13s  %12u  %9u  %5u / %-5u  %s\n", n, tc.empty() ? "-" : tc.c_str(),
                  m.error_video_blocks, m.concealed_video_blocks, m.audio_error_samples[0],
                  m.audio_error_samples[1], notes.c_str());
    }
    firstRow = false;
  }
  if (json) {
    std::printf("%s],\n  \"events\": [", firstRow ? "" : "\n  ");
    for (size_t i = 0; i < events.size(); ++i) {
      std::printf("%s\n    {\"frame\": %" PRId64 ", \"event\": %s}", i == 0 ? "" : ",",
                  events[i].frame, JsonString(events[i].what).c_str());
    }
    std::printf("%s]\n}\n", events.empty() ? "" : "\n  ");
  } else if (!csv) {
    for (const Event& e : events)
      std::printf("event at frame %" PRId64 ": %s\n", e.frame, e.what.c_str());
    if (summary.damaged == 0) std::printf("no damage found\n");
  }
  return summary.damaged > 0 ? kExitDamageFound : kExitOk;
}

}  // namespace tavdv
