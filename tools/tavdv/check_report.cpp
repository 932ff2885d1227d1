// The check report in JSON and XML.
#include "check_report.h"

#include <cinttypes>
#include <cstdio>

#include "text_format.h"

namespace tavdv {

namespace {

double Share(const tavdv_tape_summary& s) {
  return s.video_blocks == 0 ? 0.0 : 100.0 * s.bad_video_blocks / s.video_blocks;
}

const char* TimecodeState(uint32_t state) {
  static const char* const kNames[] = {"running", "partly", "frozen", "absent"};
  return state < 4 ? kNames[state] : "unknown";
}

std::vector<std::string> FlagNames(uint32_t flags) {
  std::vector<std::string> names;
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    const char* name = (flags & bit) != 0 ? tavdv_tape_flag_name(bit, 0) : nullptr;
    if (name != nullptr && bit != TAVDV_TAPE_DAMAGED) names.push_back(name);
  }
  return names;
}

template <typename T>
std::string JsonList(const T* values, uint32_t count) {
  std::string text = "[";
  for (uint32_t i = 0; i < count; ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(values[i]);
  }
  return text + "]";
}

std::string JsonNames(const std::vector<std::string>& names) {
  std::string text = "[";
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + JsonString(names[i]);
  return text + "]";
}

std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// Per-sequence counts of a frame: error and concealed video blocks together.
std::vector<uint32_t> FrameVideoErrors(const tavdv_frame_blocks& b) {
  std::vector<uint32_t> errors;
  for (uint32_t s = 0; s < b.sequences && s < TAVDV_MAX_DIF_SEQUENCES; ++s) {
    errors.push_back(static_cast<uint32_t>(b.video_error_blocks[s]) + b.video_concealed_blocks[s]);
  }
  return errors;
}

bool Listed(const CheckReport& r, size_t n) { return r.all || r.tape->Damaged(n); }

}  // namespace

std::string CloggedHeadNote(const tavdv_tape_summary& s) {
  if (s.clogged_head == 0) return "";
  return std::string("the video block errors lie on the ") +
         (s.even_sequence_video_errors != 0 ? "even" : "odd") +
         " DIF sequences only, one head's tracks: a clogged head, not damaged tape";
}

void PrintCheckJson(const CheckReport& r) {
  const tavdv_tape_summary& s = r.summary;
  std::printf("{\n  \"file\": %s,\n  \"framesChecked\": %" PRId64 ",\n  \"damagedFrames\": %" PRId64
              ",\n  \"trailingBytes\": %" PRId64 ",\n  \"skippedBytes\": %" PRId64 ",\n",
              JsonString(r.file).c_str(), s.frames, s.damaged_frames, r.trailingBytes,
              r.skippedBytes);
  if (s.worst_first < 0) {
    std::printf("  \"worstStretch\": null,\n");
  } else {
    std::printf("  \"worstStretch\": {\"first\": %" PRId64 ", \"last\": %" PRId64
                ", \"frames\": %" PRId64 "},\n",
                s.worst_first, s.worst_last, s.worst_last - s.worst_first + 1);
  }
  std::printf("  \"videoBlocks\": %" PRIu64 ",\n  \"badVideoBlocks\": %" PRIu64
              ",\n  \"badVideoBlockPercent\": %.4f,\n",
              s.video_blocks, s.bad_video_blocks, Share(s));
  std::printf("  \"timecode\": {\"state\": \"%s\", \"framesWithout\": %" PRId64
              ", \"framesStandingStill\": %" PRId64 "},\n",
              TimecodeState(s.timecode), s.frames_without_timecode, s.frames_frozen_timecode);
  std::printf(
      "  \"difSequences\": {\"videoErrors\": %s, \"audioErrors\": %s, \"evenVideoErrors\": "
      "%" PRIu64 ", \"oddVideoErrors\": %" PRIu64 ", \"cloggedHead\": %s},\n",
      JsonList(s.sequence_video_errors, s.sequences).c_str(),
      JsonList(s.sequence_audio_errors, s.sequences).c_str(), s.even_sequence_video_errors,
      s.odd_sequence_video_errors, s.clogged_head != 0 ? "true" : "false");
  std::printf("  \"frames\": [");
  bool firstRow = true;
  for (size_t n = 0; n < r.tape->frames.size(); ++n) {
    if (!Listed(r, n)) continue;
    const tavdv_tape_frame& f = r.tape->frames[n];
    const tavdv_frame_metadata& m = f.metadata;
    const std::vector<uint32_t> video = FrameVideoErrors(f.blocks);
    std::printf(
        "%s\n    {\"frame\": %zu, \"timecode\": %s, \"videoErrorBlocks\": %u, "
        "\"concealedBlocks\": %u, \"audioErrorSamples\": [%u, %u], \"damaged\": %s, "
        "\"notes\": %s, \"recorded\": %s, \"flags\": %s, \"sequenceVideoErrors\": %s, "
        "\"sequenceAudioErrors\": %s}",
        firstRow ? "" : ",", n, JsonOrNull(TapeTimecode(m.timecode)).c_str(), m.error_video_blocks,
        m.concealed_video_blocks, m.audio_error_samples[0], m.audio_error_samples[1],
        r.tape->Damaged(n) ? "true" : "false", JsonString(r.notes[n]).c_str(),
        JsonOrNull(RecordedText(m.recorded)).c_str(), JsonNames(FlagNames(f.flags)).c_str(),
        JsonList(video.data(), static_cast<uint32_t>(video.size())).c_str(),
        JsonList(f.blocks.audio_error_blocks, f.blocks.sequences).c_str());
    firstRow = false;
  }
  std::printf("%s],\n  \"events\": [", firstRow ? "" : "\n  ");
  for (size_t i = 0; i < r.events.size(); ++i) {
    std::printf("%s\n    {\"frame\": %" PRId64 ", \"event\": %s}", i == 0 ? "" : ",",
                r.events[i].frame, JsonString(r.events[i].what).c_str());
  }
  std::printf("%s]\n}\n", r.events.empty() ? "" : "\n  ");
}

void PrintCheckXml(const CheckReport& r) {
  const tavdv_tape_summary& s = r.summary;
  std::printf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::printf("<checkReport xmlns=\"urn:tavdv:check-report:1\" file=\"%s\">\n",
              XmlText(r.file).c_str());
  std::printf("  <summary framesChecked=\"%" PRId64 "\" damagedFrames=\"%" PRId64
              "\" trailingBytes=\"%" PRId64 "\" videoBlocks=\"%" PRIu64
              "\" badVideoBlocks=\"%" PRIu64 "\" badVideoBlockPercent=\"%.4f\">\n",
              s.frames, s.damaged_frames, r.trailingBytes, s.video_blocks, s.bad_video_blocks,
              Share(s));
  if (s.worst_first >= 0) {
    std::printf("    <worstStretch first=\"%" PRId64 "\" last=\"%" PRId64 "\" frames=\"%" PRId64
                "\"/>\n",
                s.worst_first, s.worst_last, s.worst_last - s.worst_first + 1);
  }
  std::printf("    <timecode state=\"%s\" framesWithout=\"%" PRId64
              "\" framesStandingStill=\"%" PRId64 "\"/>\n",
              TimecodeState(s.timecode), s.frames_without_timecode, s.frames_frozen_timecode);
  std::printf("    <difSequences evenVideoErrors=\"%" PRIu64 "\" oddVideoErrors=\"%" PRIu64
              "\" cloggedHead=\"%s\">\n",
              s.even_sequence_video_errors, s.odd_sequence_video_errors,
              s.clogged_head != 0 ? "true" : "false");
  for (uint32_t q = 0; q < s.sequences && q < TAVDV_MAX_DIF_SEQUENCES; ++q) {
    std::printf("      <sequence index=\"%u\" videoErrors=\"%" PRIu64 "\" audioErrors=\"%" PRIu64
                "\"/>\n",
                q, s.sequence_video_errors[q], s.sequence_audio_errors[q]);
  }
  std::printf("    </difSequences>\n  </summary>\n  <frames>\n");
  for (size_t n = 0; n < r.tape->frames.size(); ++n) {
    if (!Listed(r, n)) continue;
    const tavdv_tape_frame& f = r.tape->frames[n];
    const tavdv_frame_metadata& m = f.metadata;
    std::string optional;
    const std::string tc = TapeTimecode(m.timecode);
    const std::string recorded = RecordedText(m.recorded);
    if (!tc.empty()) optional += " timecode=\"" + tc + "\"";
    if (!recorded.empty()) optional += " recorded=\"" + recorded + "\"";
    if (!r.notes[n].empty()) optional += " notes=\"" + XmlText(r.notes[n]) + "\"";
    std::printf(
        "    <frame n=\"%zu\" damaged=\"%s\" videoErrorBlocks=\"%u\" concealedBlocks=\"%u\" "
        "audioErrorSamples1=\"%u\" audioErrorSamples2=\"%u\"%s>\n",
        n, r.tape->Damaged(n) ? "true" : "false", m.error_video_blocks, m.concealed_video_blocks,
        m.audio_error_samples[0], m.audio_error_samples[1], optional.c_str());
    for (const std::string& flag : FlagNames(f.flags)) {
      std::printf("      <flag>%s</flag>\n", flag.c_str());
    }
    const std::vector<uint32_t> video = FrameVideoErrors(f.blocks);
    for (uint32_t q = 0; q < video.size(); ++q) {
      if (video[q] == 0 && f.blocks.audio_error_blocks[q] == 0) continue;
      std::printf("      <sequence index=\"%u\" videoErrors=\"%u\" audioErrors=\"%u\"/>\n", q,
                  video[q], f.blocks.audio_error_blocks[q]);
    }
    std::printf("    </frame>\n");
  }
  std::printf("  </frames>\n  <events>\n");
  for (const CheckEvent& e : r.events) {
    std::printf("    <event frame=\"%" PRId64 "\" kind=\"%s\">%s</event>\n", e.frame,
                e.kind.c_str(), XmlText(e.what).c_str());
  }
  std::printf("  </events>\n</checkReport>\n");
}

}  // namespace tavdv
