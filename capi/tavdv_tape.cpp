// The tape functions of the C API: a tape is the frames read and what follows from them,
// worked out once when it is read.
#include "interface/tavdv_tape.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/tavdv_decoder.h"
#include "tape/tape_analysis.h"
#include "tape/subtitles.h"
#include "tape/tape_read.h"
#include "tape/timecode_math.h"

struct tavdv_tape {
  std::vector<tavdv_tape_frame> frames;
  tavtape::TapeAnalysis analysis;
  bool is625 = false;
  uint32_t rateMultiple = 1;  // 2 for 720-line pictures: twice the frames a second
};

namespace {

struct Progress {
  tavdv_progress_callback callback;
  void* context;
};

bool AskStop(void* context, uint32_t progress) {
  const Progress* p = static_cast<const Progress*>(context);
  return p->callback != nullptr && p->callback(p->context, progress) != 0;
}

// Copies text with its terminator; nothing is written when it does not fit.
tavdv_result CopyText(const std::string& text, char* out, size_t capacity) {
  if (out == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  if (text.size() + 1 > capacity) return TAVDV_E_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return TAVDV_OK;
}

}  // namespace

extern "C" {

tavdv_result tavdv_read_tape(tavdv_decoder* decoder, int64_t first_frame, int64_t last_frame,
                             tavdv_progress_callback progress, void* context, tavdv_tape** tape) {
  if (tape == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *tape = nullptr;
  if (decoder == nullptr || first_frame < 0 || last_frame < first_frame ||
      last_frame >= decoder->info.source_frame_count) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    std::unique_ptr<tavdv_tape> made(new tavdv_tape);
    Progress p = {progress, context};
    const uint32_t read =
        tavtape::ReadFrames(decoder->decoder, decoder->path, decoder->info.frame_bytes, first_frame,
                            last_frame, progress != nullptr ? AskStop : nullptr, &p, &made->frames);
    if (read != TAVDV_OK) return read;
    made->is625 = decoder->info.is625 != 0;
    made->rateMultiple = decoder->info.megabits == 100 && decoder->info.height == 720 ? 2u : 1u;
    tavtape::Analyse(made->is625, made->rateMultiple, &made->frames, &made->analysis);
    *tape = made.release();
    return TAVDV_OK;
  });
}

void tavdv_free_tape(tavdv_tape* tape) { delete tape; }

int64_t tavdv_tape_frame_count(const tavdv_tape* tape) {
  return tape == nullptr ? 0 : static_cast<int64_t>(tape->frames.size());
}

tavdv_result tavdv_tape_get_frame(const tavdv_tape* tape, int64_t index, tavdv_tape_frame* out) {
  if (tape == nullptr || out == nullptr || index < 0 ||
      index >= static_cast<int64_t>(tape->frames.size())) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  *out = tape->frames[static_cast<size_t>(index)];
  return TAVDV_OK;
}

tavdv_result tavdv_tape_recordings(const tavdv_tape* tape, tavdv_recording* recordings,
                                   size_t capacity, size_t* count) {
  if (tape == nullptr || count == nullptr || (recordings == nullptr && capacity != 0)) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  const std::vector<tavdv_recording>& list = tape->analysis.recordings;
  *count = list.size();
  if (capacity < list.size()) return TAVDV_E_BUFFER_TOO_SMALL;
  if (!list.empty()) std::memcpy(recordings, list.data(), list.size() * sizeof list[0]);
  return TAVDV_OK;
}

tavdv_result tavdv_tape_get_summary(const tavdv_tape* tape, tavdv_tape_summary* out) {
  if (tape == nullptr || out == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *out = tape->analysis.summary;
  return TAVDV_OK;
}

tavdv_result tavdv_format_timecode(const tavdv_timecode* timecode, char* text, size_t capacity) {
  if (timecode == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded(
      [&] { return CopyText(tavtape::TimecodeText(*timecode), text, capacity); });
}

tavdv_result tavdv_format_datetime(const tavdv_datetime* when, char* text, size_t capacity) {
  if (when == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  return tavdv_capi::Guarded(
      [&] { return CopyText(tavtape::DateTimeText(*when), text, capacity); });
}

tavdv_result tavdv_frame_timecode(int64_t frame, uint32_t rate_num, uint32_t rate_den, char* text,
                                  size_t capacity) {
  return tavdv_capi::Guarded([&] {
    return CopyText(tavtape::FrameTimecodeText(frame, rate_num, rate_den), text, capacity);
  });
}

tavdv_result tavdv_tape_subtitles(const tavdv_tape* tape, uint32_t kind, char* text,
                                  size_t capacity, size_t* length) {
  if (tape == nullptr || length == nullptr || (text == nullptr && capacity != 0) ||
      kind > TAVDV_SUBTITLES_CAPTIONS) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  return tavdv_capi::Guarded([&]() -> tavdv_result {
    const std::vector<tavtape::Cue> cues =
        kind == TAVDV_SUBTITLES_DATES
            ? tavtape::DateCues(tape->frames, tape->is625, tape->rateMultiple)
            : tavtape::CaptionCues(tape->frames);
    const std::string srt = tavtape::SrtText(cues, tape->is625, tape->rateMultiple);
    *length = srt.size();
    if (capacity <= srt.size()) return TAVDV_E_BUFFER_TOO_SMALL;
    std::memcpy(text, srt.c_str(), srt.size() + 1);
    return TAVDV_OK;
  });
}

const char* tavdv_tape_flag_name(uint32_t flag, int breaks) {
  struct Named {
    uint32_t flag;
    const char* name;
  };
  static const Named kFlags[] = {
      {TAVDV_TAPE_DAMAGED, "damaged"},
      {TAVDV_TAPE_TIMECODE_REPEATED, "timecode_repeated"},
      {TAVDV_TAPE_TIMECODE_NONCONSECUTIVE, "timecode_nonconsecutive"},
      {TAVDV_TAPE_DATE_TIME_REPEATED, "date_time_repeated"},
      {TAVDV_TAPE_DATE_TIME_NONCONSECUTIVE, "date_time_nonconsecutive"},
      {TAVDV_TAPE_RECORDING_START, "recording_start"},
      {TAVDV_TAPE_RECORDING_END, "recording_end"},
      {TAVDV_TAPE_NO_SUBCODE, "no_subcode"},
      {TAVDV_TAPE_NO_VAUX, "no_vaux"},
      {TAVDV_TAPE_NO_AAUX, "no_aaux"},
      {TAVDV_TAPE_NO_VIDEO_SOURCE, "no_video_source"},
      {TAVDV_TAPE_NO_VIDEO_CONTROL, "no_video_control"},
      {TAVDV_TAPE_NO_AUDIO_SOURCE, "no_audio_source"},
      {TAVDV_TAPE_NO_AUDIO_CONTROL, "no_audio_control"},
      {TAVDV_TAPE_VIDEO_CONCEALED, "video_concealed"},
      {TAVDV_TAPE_AUDIO_CONCEALED, "audio_concealed"},
      {TAVDV_TAPE_SYSTEM_CHANGE, "system_change"},
  };
  static const Named kBreaks[] = {{TAVDV_BREAK_START_MARK, "start_mark"},
                                  {TAVDV_BREAK_TIMECODE, "timecode"},
                                  {TAVDV_BREAK_DATE_TIME, "date_time"}};
  if (breaks != 0) {
    for (const Named& n : kBreaks) {
      if (n.flag == flag) return n.name;
    }
    return nullptr;
  }
  for (const Named& n : kFlags) {
    if (n.flag == flag) return n.name;
  }
  return nullptr;
}

int64_t tavdv_timecode_frames(const tavdv_timecode* timecode, uint32_t is625) {
  if (timecode == nullptr) return -1;
  const int64_t count = tavtape::TimecodeCount(*timecode, is625 != 0);
  return count == tavtape::kNoCount ? -1 : count;
}

}  // extern "C"
