// The rules of recordings and damage over the frames of a tape.
//
// A recording starts where the recorder marks one (REC ST), where the recorded timecode does
// not continue, or where the recording date/time jumps. A value counts only when it says
// something: a timecode that stands still (a run of equal labels, the all-zero timecode of
// recorders that write none among them) or a date/time that stands still beyond a second
// carries no order, and a jump counts only when the next value continues from the new one,
// so that one damaged frame between continuous neighbours starts nothing; nor does the last
// frame read.
#include "tape/tape_analysis.h"

#include <algorithm>
#include <cmath>

#include "tape/timecode_math.h"

namespace tavtape {

namespace {

bool Usable(const tavdv_tape_frame& f) {
  return f.read_result == 0 && f.metadata_result == 0 && !f.metadata.blank;
}

bool Readable(const tavdv_tape_frame& f) { return f.read_result == 0 && f.metadata_result == 0; }

bool Damaged(const tavdv_tape_frame& f) {
  const tavdv_frame_metadata& m = f.metadata;
  return f.read_result != 0 || f.metadata_result != 0 || m.blank || m.other_system ||
         m.error_video_blocks != 0 || m.concealed_video_blocks != 0 ||
         m.audio_error_samples[0] != 0 || m.audio_error_samples[1] != 0;
}

// Where a per-frame value stops continuing: valid(n) says whether frame n carries a value
// that counts, continues(a, b) whether frame b's follows frame a's.
template <typename Valid, typename Continues>
std::vector<int64_t> Discontinuities(int64_t count, Valid valid, Continues continues) {
  std::vector<int64_t> breaks;
  int64_t reference = -1;
  for (int64_t n = 0; n < count; ++n) {
    if (!valid(n)) continue;
    if (reference < 0 || continues(reference, n)) {
      reference = n;
      continue;
    }
    // The last frame read starts nothing by its values: a frame of its own at the end is
    // more often a damaged one than a recording.
    if (n == count - 1) break;
    int64_t next = n + 1;
    while (next < count && !valid(next)) ++next;
    // No later frame carries a value: the new one stands (a recording whose later frames
    // lost their packs).
    if (next == count || continues(n, next)) {
      breaks.push_back(n);
      reference = n;
    }
    // Otherwise frame n alone is out of line: damage, not a new recording.
  }
  return breaks;
}

// The values of every frame that the rules look at.
struct Values {
  std::vector<int64_t> timecode;  // kNoCount when absent
  std::vector<char> timecodeFrozen;
  std::vector<double> seconds;  // NAN when absent
  std::vector<char> dateFrozen;
};

// A label carried by more frames in a row (among frames carrying one) than each label has
// stands still.
void MarkFrozenTimecodes(size_t perLabel, Values* values) {
  Values& v = *values;
  const size_t count = v.timecode.size();
  std::vector<size_t> run;
  const auto closeRun = [&] {
    if (run.size() > perLabel) {
      for (size_t k : run) v.timecodeFrozen[k] = 1;
    }
    run.clear();
  };
  for (size_t n = 0; n < count; ++n) {
    if (v.timecode[n] == kNoCount) continue;
    if (!run.empty() && v.timecode[run.back()] != v.timecode[n]) closeRun();
    run.push_back(n);
  }
  closeRun();
}

void MarkFrozenDates(double period, Values* values) {
  Values& v = *values;
  const size_t count = v.seconds.size();
  // A date/time that keeps one value for longer than a second and a frame stands still.
  size_t runStart = count;
  size_t runEnd = count;
  auto closeRun = [&] {
    if (runStart == count) return;
    if (static_cast<double>(runEnd - runStart) * period > 1.0 + period) {
      for (size_t k = runStart; k <= runEnd; ++k) {
        if (!std::isnan(v.seconds[k])) v.dateFrozen[k] = 1;
      }
    }
  };
  for (size_t n = 0; n < count; ++n) {
    if (std::isnan(v.seconds[n])) continue;
    if (runStart != count && v.seconds[n] == v.seconds[runStart]) {
      runEnd = n;
      continue;
    }
    closeRun();
    runStart = runEnd = n;
  }
  closeRun();
}

Values ReadValues(const std::vector<tavdv_tape_frame>& frames, double period, size_t perLabel) {
  const size_t count = frames.size();
  Values v;
  v.timecode.assign(count, kNoCount);
  v.timecodeFrozen.assign(count, 0);
  v.seconds.assign(count, NAN);
  v.dateFrozen.assign(count, 0);
  for (size_t n = 0; n < count; ++n) {
    if (!Usable(frames[n])) continue;
    const tavdv_frame_metadata& m = frames[n].metadata;
    v.timecode[n] = TimecodeCount(m.timecode, m.system == TAVDV_FRAME_625_50);
    double s = 0;
    if (RecordedSeconds(m.recorded, period, &s)) v.seconds[n] = s;
  }
  MarkFrozenTimecodes(perLabel, &v);
  MarkFrozenDates(period, &v);
  return v;
}

struct Rules {
  bool is625;
  int64_t perLabel;
  double period;
  const Values& v;

  bool TimecodeFollows(int64_t a, int64_t b) const {
    return TimecodeContinues(v.timecode[static_cast<size_t>(a)], v.timecode[static_cast<size_t>(b)],
                             b - a, is625, perLabel);
  }
  // The time has a resolution of a second: allow one second and one frame.
  bool DateFollows(int64_t a, int64_t b) const {
    const double elapsed = static_cast<double>(b - a) * period;
    const double step = v.seconds[static_cast<size_t>(b)] - v.seconds[static_cast<size_t>(a)];
    return step >= elapsed - 1.0 - period && step <= elapsed + 1.0 + period;
  }
};

void FindBreaks(const std::vector<tavdv_tape_frame>& frames, const Rules& rules,
                std::vector<uint32_t>* reasons) {
  const int64_t count = static_cast<int64_t>(frames.size());
  const Values& v = rules.v;
  // The start mark: the first frame of a run of marked frames.
  for (int64_t n = 1; n < count; ++n) {
    const auto marked = [&](int64_t k) {
      const tavdv_tape_frame& f = frames[static_cast<size_t>(k)];
      return Usable(f) && f.metadata.recording_start != 0;
    };
    if (marked(n) && !marked(n - 1)) (*reasons)[static_cast<size_t>(n)] |= TAVDV_BREAK_START_MARK;
  }
  const auto timecodeCounts = [&](int64_t n) {
    const size_t k = static_cast<size_t>(n);
    return v.timecode[k] != kNoCount && v.timecodeFrozen[k] == 0;
  };
  for (int64_t n : Discontinuities(count, timecodeCounts, [&](int64_t a, int64_t b) {
         return rules.TimecodeFollows(a, b);
       })) {
    (*reasons)[static_cast<size_t>(n)] |= TAVDV_BREAK_TIMECODE;
  }
  const auto dateCounts = [&](int64_t n) {
    const size_t k = static_cast<size_t>(n);
    return !std::isnan(v.seconds[k]) && v.dateFrozen[k] == 0;
  };
  for (int64_t n : Discontinuities(count, dateCounts,
                                   [&](int64_t a, int64_t b) { return rules.DateFollows(a, b); })) {
    (*reasons)[static_cast<size_t>(n)] |= TAVDV_BREAK_DATE_TIME;
  }
  (*reasons)[0] = 0;
}

// The flags of a frame's timecode and date against the frames before that carry one.
uint32_t ContinuityFlags(size_t n, const Rules& rules, int64_t previousTimecode,
                         int64_t previousDate) {
  const Values& v = rules.v;
  const int64_t at = static_cast<int64_t>(n);
  uint32_t flags = 0;
  if (v.timecode[n] != kNoCount && previousTimecode >= 0) {
    if (v.timecodeFrozen[n] != 0 &&
        v.timecode[static_cast<size_t>(previousTimecode)] == v.timecode[n]) {
      flags |= TAVDV_TAPE_TIMECODE_REPEATED;
    } else if (!rules.TimecodeFollows(previousTimecode, at)) {
      flags |= TAVDV_TAPE_TIMECODE_NONCONSECUTIVE;
    }
  }
  if (!std::isnan(v.seconds[n]) && previousDate >= 0) {
    if (v.dateFrozen[n] != 0 && v.seconds[static_cast<size_t>(previousDate)] == v.seconds[n]) {
      flags |= TAVDV_TAPE_DATE_TIME_REPEATED;
    } else if (!rules.DateFollows(previousDate, at)) {
      flags |= TAVDV_TAPE_DATE_TIME_NONCONSECUTIVE;
    }
  }
  return flags;
}

// The marks, the packs a frame lacks, and whether it is concealed as a whole.
uint32_t PackFlags(const tavdv_frame_metadata& m, const tavdv_frame_blocks& b) {
  uint32_t flags = 0;
  const auto set = [&flags](bool condition, uint32_t flag) { flags |= condition ? flag : 0u; };
  set(m.recording_start != 0, TAVDV_TAPE_RECORDING_START);
  set(m.recording_end != 0, TAVDV_TAPE_RECORDING_END);
  set(b.has_subcode_pack == 0, TAVDV_TAPE_NO_SUBCODE);
  set(b.has_vaux_pack == 0, TAVDV_TAPE_NO_VAUX);
  set(b.has_aaux_pack == 0, TAVDV_TAPE_NO_AAUX);
  set(m.has_video_source == 0, TAVDV_TAPE_NO_VIDEO_SOURCE);
  set(m.has_video_control == 0, TAVDV_TAPE_NO_VIDEO_CONTROL);
  set(m.has_audio == 0, TAVDV_TAPE_NO_AUDIO_SOURCE);
  set(b.has_audio_control == 0, TAVDV_TAPE_NO_AUDIO_CONTROL);
  set(m.total_video_blocks != 0 &&
          m.error_video_blocks + m.concealed_video_blocks == m.total_video_blocks,
      TAVDV_TAPE_VIDEO_CONCEALED);
  uint32_t audioErrors = 0;
  for (uint32_t s = 0; s < b.sequences && s < TAVDV_MAX_DIF_SEQUENCES; ++s) {
    audioErrors += b.audio_error_blocks[s];
  }
  set(b.sequences != 0 && audioErrors == 9 * b.sequences, TAVDV_TAPE_AUDIO_CONCEALED);
  return flags;
}

uint32_t FrameFlags(const std::vector<tavdv_tape_frame>& frames, size_t n, const Rules& rules,
                    int64_t previousTimecode, int64_t previousDate) {
  const tavdv_tape_frame& f = frames[n];
  uint32_t flags = Damaged(f) ? TAVDV_TAPE_DAMAGED : 0u;
  if (!Readable(f) || f.metadata.blank) return flags;
  return flags | ContinuityFlags(n, rules, previousTimecode, previousDate) |
         PackFlags(f.metadata, f.blocks);
}

// The system a frame was recorded in, or -1 when it says none.
int SystemOf(const tavdv_tape_frame& f, bool fileIs625) {
  if (!Usable(f)) return -1;
  const bool is625 = f.metadata.other_system ? !fileIs625 : fileIs625;
  return is625 ? 1 : 0;
}

void SetFlags(const Rules& rules, bool is625, std::vector<tavdv_tape_frame>* frames) {
  int64_t previousTimecode = -1;
  int64_t previousDate = -1;
  int lastSystem = -1;
  for (size_t n = 0; n < frames->size(); ++n) {
    tavdv_tape_frame& f = (*frames)[n];
    f.flags = FrameFlags(*frames, n, rules, previousTimecode, previousDate);
    if (rules.v.timecode[n] != kNoCount) previousTimecode = static_cast<int64_t>(n);
    if (!std::isnan(rules.v.seconds[n])) previousDate = static_cast<int64_t>(n);
    const int system = SystemOf(f, is625);
    if (system < 0) continue;
    if (lastSystem >= 0 && system != lastSystem) f.flags |= TAVDV_TAPE_SYSTEM_CHANGE;
    lastSystem = system;
  }
}

// The first (forward) or last frame of [first, last] whose value has(f) says is there.
template <typename Has>
const tavdv_tape_frame* Find(const std::vector<tavdv_tape_frame>& frames, size_t first, size_t last,
                             bool forward, Has has) {
  for (size_t i = 0; i <= last - first; ++i) {
    const tavdv_tape_frame& f = frames[forward ? first + i : last - i];
    if (Readable(f) && has(f.metadata)) return &f;
  }
  return nullptr;
}

tavdv_recording MakeRecording(const std::vector<tavdv_tape_frame>& frames, size_t first,
                              size_t last, uint32_t reasons) {
  tavdv_recording r = {};
  r.first_frame = frames[first].frame;
  r.last_frame = frames[last].frame;
  r.reasons = reasons;
  const auto timecode = [](const tavdv_frame_metadata& m) {
    return m.timecode.present && m.timecode.plausible;
  };
  const auto recorded = [](const tavdv_frame_metadata& m) {
    return m.recorded.date_source != TAVDV_FROM_NONE || m.recorded.time_source != TAVDV_FROM_NONE;
  };
  if (const tavdv_tape_frame* f = Find(frames, first, last, true, timecode)) {
    r.timecode_in = f->metadata.timecode;
  }
  if (const tavdv_tape_frame* f = Find(frames, first, last, false, timecode)) {
    r.timecode_out = f->metadata.timecode;
  }
  if (const tavdv_tape_frame* f = Find(frames, first, last, true, recorded)) {
    r.recorded_first = f->metadata.recorded;
  }
  if (const tavdv_tape_frame* f = Find(frames, first, last, false, recorded)) {
    r.recorded_last = f->metadata.recorded;
  }
  return r;
}

// Video blocks in error or concealed and audio blocks in error, per DIF sequence and parity.
void AddSequences(const tavdv_frame_blocks& b, tavdv_tape_summary* s) {
  for (uint32_t q = 0; q < b.sequences && q < TAVDV_MAX_DIF_SEQUENCES; ++q) {
    const uint64_t video = b.video_error_blocks[q] + b.video_concealed_blocks[q];
    s->sequence_video_errors[q] += video;
    s->sequence_audio_errors[q] += b.audio_error_blocks[q];
    (q % 2 == 0 ? s->even_sequence_video_errors : s->odd_sequence_video_errors) += video;
  }
}

uint32_t TimecodeState(int64_t withTimecode, const tavdv_tape_summary& s) {
  if (withTimecode == 0) return TAVDV_TIMECODE_ABSENT;
  if (withTimecode == s.frames_frozen_timecode) return TAVDV_TIMECODE_FROZEN;
  if (s.frames_without_timecode != 0 || s.frames_frozen_timecode != 0) {
    return TAVDV_TIMECODE_PARTLY;
  }
  return TAVDV_TIMECODE_RUNNING;
}

void Summarise(const std::vector<tavdv_tape_frame>& frames, const Values& v, bool is625,
               TapeAnalysis* out) {
  tavdv_tape_summary& s = out->summary;
  s.first_frame = frames.empty() ? 0 : frames[0].frame;
  s.frames = static_cast<int64_t>(frames.size());
  s.worst_first = -1;
  s.worst_last = -1;
  s.sequences = is625 ? 12u : 10u;
  s.recordings = static_cast<uint32_t>(out->recordings.size());
  int64_t runStart = -1;
  int64_t usable = 0;
  int64_t withTimecode = 0;
  for (size_t n = 0; n < frames.size(); ++n) {
    const tavdv_tape_frame& f = frames[n];
    const tavdv_frame_metadata& m = f.metadata;
    s.video_blocks += m.total_video_blocks;
    s.bad_video_blocks += m.error_video_blocks + m.concealed_video_blocks;
    AddSequences(f.blocks, &s);
    if (Usable(f)) {
      ++usable;
      if (v.timecode[n] != kNoCount) ++withTimecode;
      if (v.timecodeFrozen[n] != 0) ++s.frames_frozen_timecode;
    }
    if ((f.flags & TAVDV_TAPE_DAMAGED) == 0) {
      runStart = -1;
      continue;
    }
    ++s.damaged_frames;
    const int64_t at = static_cast<int64_t>(n);
    if (runStart < 0) runStart = at;
    if (s.worst_first < 0 || at - runStart > s.worst_last - s.worst_first) {
      s.worst_first = frames[static_cast<size_t>(runStart)].frame;
      s.worst_last = f.frame;
    }
  }
  s.frames_without_timecode = usable - withTimecode;
  s.timecode = TimecodeState(withTimecode, s);
  // One head's tracks only, and at least a track's worth of blocks: a clogged head.
  const uint64_t even = s.even_sequence_video_errors;
  const uint64_t odd = s.odd_sequence_video_errors;
  s.clogged_head = (even == 0) != (odd == 0) && even + odd >= 135 ? 1u : 0u;
}

}  // namespace

void Analyse(bool is625, uint32_t framesPerLabel, std::vector<tavdv_tape_frame>* frames,
             TapeAnalysis* out) {
  out->recordings.clear();
  out->summary = tavdv_tape_summary();
  const uint32_t perLabel = framesPerLabel > 1 ? framesPerLabel : 1;
  const double period = (is625 ? 1.0 / 25 : 1001.0 / 30000) / perLabel;
  const Values values = ReadValues(*frames, period, perLabel);
  const Rules rules = {is625, perLabel, period, values};
  if (!frames->empty()) {
    std::vector<uint32_t> reasons(frames->size(), 0);
    FindBreaks(*frames, rules, &reasons);
    SetFlags(rules, is625, frames);
    size_t start = 0;
    for (size_t n = 0; n < frames->size(); ++n) {
      (*frames)[n].break_reasons = reasons[n];
      if (reasons[n] == 0) continue;
      out->recordings.push_back(MakeRecording(*frames, start, n - 1, reasons[start]));
      start = n;
    }
    out->recordings.push_back(MakeRecording(*frames, start, frames->size() - 1, reasons[start]));
  }
  Summarise(*frames, values, is625, out);
}

}  // namespace tavtape
