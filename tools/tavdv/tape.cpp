// Reading a file's tape facts and finding its recordings.
#include "tape.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "messages.h"

namespace tavdv {

namespace {

constexpr int64_t kNone = INT64_MIN;

// Frames since 00:00:00:00 that a timecode label names (drop-frame labels skip 00 and 01 at
// every minute but each tenth); kNone when absent or implausible.
int64_t TimecodeCount(const tavdv_frame_metadata& m) {
  const tavdv_timecode& tc = m.timecode;
  if (!tc.present || !tc.plausible) return kNone;
  const int64_t fps = m.system == TAVDV_FRAME_625_50 ? 25 : 30;
  const int64_t minutes = tc.hours * 60 + tc.minutes;
  int64_t count = (minutes * 60 + tc.seconds) * fps + tc.frames;
  if (tc.drop_frame) count -= 2 * (minutes - minutes / 10);
  return count;
}

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Seconds of the recording date and time; NAN when either is unknown.
double RecordedSeconds(const tavdv_frame_metadata& m, double framePeriod) {
  const tavdv_datetime& r = m.recorded;
  if (r.date_source == TAVDV_FROM_NONE || r.time_source == TAVDV_FROM_NONE) return NAN;
  const double day = static_cast<double>(DaysFromCivil(r.year, r.month, r.day));
  return day * 86400.0 + r.hours * 3600.0 + r.minutes * 60.0 + r.seconds +
         (r.has_frames ? r.frames * framePeriod : 0.0);
}

// Finds where a per-frame value stops continuing. valid(n) says whether frame n carries one;
// continues(a, b) whether frame b's value follows frame a's.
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
    int64_t next = n + 1;
    while (next < count && !valid(next)) ++next;
    if (next == count || continues(n, next)) {
      breaks.push_back(n);
      reference = n;
    }
    // Otherwise frame n alone is out of line: damage, not a new recording.
  }
  return breaks;
}

void AddBreaks(const std::vector<int64_t>& frames, uint32_t reason,
               std::vector<RecordingBreak>* breaks) {
  for (int64_t frame : frames) breaks->push_back({frame, reason});
}

std::string Two(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", v);
  return text;
}

// Set from the signal handler, read by the reading threads: a lock-free atomic is safe in both.
std::atomic<int> stopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag must be signal-safe");

void RequestStop(int) { stopRequested.store(1); }

// SIGINT and SIGTERM set stopRequested while it lives.
class StopOnSignals {
 public:
  StopOnSignals() {
    stopRequested.store(0);
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopOnSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

 private:
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

}  // namespace

int FailInterrupted() {
  PrintError("stopped by Ctrl-C");
  return kExitInterrupted;
}

namespace {

// Files of at least this many frames are read by several threads, each through a decoder of
// its own on the same file: the read is bound by copying the frames and looking at every
// block, which spreads over cores.
constexpr int64_t kParallelFrames = 1024;
constexpr unsigned kMaxReaders = 4;

// A second decoder on the session's file, probed, released with the object.
class ReaderDecoder {
 public:
  ~ReaderDecoder() {
    if (decoder_ == nullptr) return;
    if (info_ != nullptr) decoder_->ReleaseStreamInfo(info_);
    decoder_->Release();
  }
  bool Open(const std::wstring& path) {
    TAV_OPEN_MODE mode = {};
    if (TavCreateRawDvDecode(&decoder_, path.c_str(), mode, TAV_FRAMERATE_NATIVE,
                             TAV_REPEAT_PATTERN_NONE) != TAV_OK) {
      decoder_ = nullptr;
      return false;
    }
    if (decoder_->GetStreamInfo(&info_) != TAV_OK) info_ = nullptr;
    return info_ != nullptr;
  }
  CTavRawDvDecode* Get() const { return decoder_; }

 private:
  CTavRawDvDecode* decoder_ = nullptr;
  TAV_STREAM_INFO* info_ = nullptr;
};

// Reads frames first..last into out[0..], each at its own size (a file may change system),
// counting them in *done; stops early on a signal. The bar, on the calling thread only, shows
// progress of total frames.
void ReadRange(CTavRawDvDecode* decoder, uint32_t, int64_t first, int64_t last, FrameFacts* out,
               std::atomic<int64_t>* done, ProgressBar* bar, int64_t total) {
  std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
  for (int64_t n = first; n <= last && stopRequested.load() == 0; ++n) {
    FrameFacts& f = out[n - first];
    uint32_t bytes = 0;
    f.readCode = TavReadSourceFrame(decoder, n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes);
    if (f.readCode == 0) {
      f.metaCode = tavdv_read_frame_metadata(frame.data(), bytes, &f.meta);
    }
    const int64_t count = done->fetch_add(1, std::memory_order_relaxed) + 1;
    if (bar != nullptr && count % 256 == 0) {
      bar->Update(static_cast<uint32_t>(count * 10000 / total));
    }
  }
}

}  // namespace

bool ReadTape(const DvSession& session, int64_t first, int64_t last, ProgressBar* bar,
              std::vector<FrameFacts>* facts) {
  facts->clear();
  if (last < first) return true;
  const StopOnSignals signals;
  const int64_t total = last - first + 1;
  facts->assign(static_cast<size_t>(total), FrameFacts());
  std::atomic<int64_t> done{0};

  std::vector<std::unique_ptr<ReaderDecoder>> readers;
  std::wstring wide;
  // Only a regular file can be opened again without taking bytes from another reader.
  struct stat status;
  const bool regular = ::stat(session.Path().c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (total >= kParallelFrames && regular && Utf8ToWide(session.Path(), &wide)) {
    const unsigned wanted =
        std::min(kMaxReaders, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned i = 1; i < wanted; ++i) {
      auto reader = std::make_unique<ReaderDecoder>();
      if (!reader->Open(wide)) break;
      readers.push_back(std::move(reader));
    }
  }
  if (readers.empty()) {
    ReadRange(session.Decoder(), session.FrameSize(), first, last, facts->data(), &done, bar,
              total);
  } else {
    // This thread reads the first part (and draws the bar), one thread each the others.
    const int64_t parts = static_cast<int64_t>(readers.size()) + 1;
    auto from = [&](int64_t p) { return first + total * p / parts; };
    std::vector<std::thread> threads;
    for (int64_t p = 1; p < parts; ++p) {
      threads.emplace_back(ReadRange, readers[static_cast<size_t>(p - 1)]->Get(),
                           session.FrameSize(), from(p), from(p + 1) - 1,
                           facts->data() + (from(p) - first), &done, nullptr, total);
    }
    ReadRange(session.Decoder(), session.FrameSize(), first, from(1) - 1, facts->data(), &done, bar,
              total);
    for (std::thread& t : threads) t.join();
  }
  if (stopRequested.load() != 0) {
    if (bar != nullptr) bar->Finish();
    return false;
  }
  if (bar != nullptr) bar->Update(10000, true);
  return true;
}

std::vector<RecordingBreak> FindRecordingBreaks(const std::vector<FrameFacts>& facts, bool is625) {
  const int64_t count = static_cast<int64_t>(facts.size());
  const double period = is625 ? 1.0 / 25 : 1001.0 / 30000;
  auto usable = [&](int64_t n) {
    const FrameFacts& f = facts[static_cast<size_t>(n)];
    return f.readCode == 0 && f.metaCode == 0 && !f.meta.blank;
  };
  std::vector<int64_t> tcCount(facts.size(), kNone);
  std::vector<double> seconds(facts.size(), NAN);
  for (int64_t n = 0; n < count; ++n) {
    if (!usable(n)) continue;
    tcCount[static_cast<size_t>(n)] = TimecodeCount(facts[static_cast<size_t>(n)].meta);
    seconds[static_cast<size_t>(n)] = RecordedSeconds(facts[static_cast<size_t>(n)].meta, period);
  }
  std::vector<RecordingBreak> breaks;
  // The start mark: the first frame of a run of marked frames.
  std::vector<int64_t> marks;
  for (int64_t n = 1; n < count; ++n) {
    const bool marked = usable(n) && facts[static_cast<size_t>(n)].meta.recording_start;
    const bool before = usable(n - 1) && facts[static_cast<size_t>(n - 1)].meta.recording_start;
    if (marked && !before) marks.push_back(n);
  }
  AddBreaks(marks, kBreakStartMark, &breaks);
  AddBreaks(
      Discontinuities(
          count, [&](int64_t n) { return tcCount[static_cast<size_t>(n)] != kNone; },
          [&](int64_t a, int64_t b) {
            const int64_t day = (is625 ? 25 : 30) * 86400LL;
            const int64_t step = tcCount[static_cast<size_t>(b)] - tcCount[static_cast<size_t>(a)];
            // Labels of a drop-frame day are fewer than 30 x 86400: wrap by both.
            return step == b - a || step + day == b - a || step + day - 2 * (1440 - 144) == b - a;
          }),
      kBreakTimecode, &breaks);
  AddBreaks(Discontinuities(
                count, [&](int64_t n) { return !std::isnan(seconds[static_cast<size_t>(n)]); },
                [&](int64_t a, int64_t b) {
                  // The time has a resolution of a second: allow one second and one frame.
                  const double elapsed = static_cast<double>(b - a) * period;
                  const double step =
                      seconds[static_cast<size_t>(b)] - seconds[static_cast<size_t>(a)];
                  return step >= elapsed - 1.0 - period && step <= elapsed + 1.0 + period;
                }),
            kBreakDateTime, &breaks);
  // In frame order, one entry per frame with all its reasons; none at the first frame.
  std::sort(breaks.begin(), breaks.end(),
            [](const RecordingBreak& a, const RecordingBreak& b) { return a.frame < b.frame; });
  std::vector<RecordingBreak> merged;
  for (const RecordingBreak& b : breaks) {
    if (b.frame <= 0) continue;
    if (!merged.empty() && merged.back().frame == b.frame) {
      merged.back().reasons |= b.reasons;
    } else {
      merged.push_back(b);
    }
  }
  return merged;
}

std::vector<Recording> Recordings(const std::vector<FrameFacts>& facts, bool is625) {
  std::vector<Recording> recordings;
  if (facts.empty()) return recordings;
  const std::vector<RecordingBreak> breaks = FindRecordingBreaks(facts, is625);
  int64_t start = 0;
  uint32_t reasons = 0;
  for (const RecordingBreak& b : breaks) {
    recordings.push_back({start, b.frame - 1, reasons});
    start = b.frame;
    reasons = b.reasons;
  }
  recordings.push_back({start, static_cast<int64_t>(facts.size()) - 1, reasons});
  return recordings;
}

std::string TapeTimecode(const tavdv_timecode& tc) {
  if (!tc.present || !tc.plausible) return "";
  return Two(tc.hours) + ":" + Two(tc.minutes) + ":" + Two(tc.seconds) +
         (tc.drop_frame ? ";" : ":") + Two(tc.frames);
}

std::string RecordedText(const tavdv_datetime& when) {
  std::string date;
  std::string time;
  if (when.date_source != TAVDV_FROM_NONE) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", when.year, when.month, when.day);
    date = text;
  }
  if (when.time_source != TAVDV_FROM_NONE) {
    time = Two(when.hours) + ":" + Two(when.minutes) + ":" + Two(when.seconds);
  }
  if (!date.empty() && !time.empty()) return date + " " + time;
  return date + time;
}

namespace {

template <typename Text>
std::string Scan(const std::vector<FrameFacts>& facts, int64_t first, int64_t last, bool forward,
                 Text text) {
  if (facts.empty()) return "";
  if (first < 0) first = 0;
  if (last >= static_cast<int64_t>(facts.size())) last = static_cast<int64_t>(facts.size()) - 1;
  for (int64_t i = 0; i <= last - first; ++i) {
    const FrameFacts& f = facts[static_cast<size_t>(forward ? first + i : last - i)];
    if (f.readCode != 0 || f.metaCode != 0) continue;
    const std::string value = text(f.meta);
    if (!value.empty()) return value;
  }
  return "";
}

std::string TimecodeOf(const tavdv_frame_metadata& m) { return TapeTimecode(m.timecode); }
std::string RecordedOf(const tavdv_frame_metadata& m) { return RecordedText(m.recorded); }

}  // namespace

std::string FirstTapeTimecode(const std::vector<FrameFacts>& facts, int64_t first, int64_t last) {
  return Scan(facts, first, last, true, TimecodeOf);
}
std::string LastTapeTimecode(const std::vector<FrameFacts>& facts, int64_t first, int64_t last) {
  return Scan(facts, first, last, false, TimecodeOf);
}
std::string FirstRecorded(const std::vector<FrameFacts>& facts, int64_t first, int64_t last) {
  return Scan(facts, first, last, true, RecordedOf);
}
std::string LastRecorded(const std::vector<FrameFacts>& facts, int64_t first, int64_t last) {
  return Scan(facts, first, last, false, RecordedOf);
}

bool SummarizeTape(const DvSession& session, TapeSummary* out) {
  const int64_t frames = session.WholeFrames();
  ProgressBar bar(StderrIsTerminal(), frames);
  std::vector<FrameFacts> facts;
  if (!ReadTape(session, 0, frames - 1, &bar, &facts)) return false;
  bar.Finish();
  TapeSummary& summary = *out;
  summary.firstTimecode = FirstTapeTimecode(facts, 0, frames - 1);
  summary.lastTimecode = LastTapeTimecode(facts, 0, frames - 1);
  summary.firstRecorded = FirstRecorded(facts, 0, frames - 1);
  summary.lastRecorded = LastRecorded(facts, 0, frames - 1);
  summary.recordings = Recordings(facts, session.Video().is625 != 0).size();
  return true;
}

std::string BreakText(uint32_t reasons) {
  std::string text;
  auto add = [&](uint32_t bit, const char* what) {
    if ((reasons & bit) == 0) return;
    if (!text.empty()) text += ", ";
    text += what;
  };
  add(kBreakStartMark, "recording start mark");
  add(kBreakTimecode, "timecode jump");
  add(kBreakDateTime, "date/time jump");
  return text;
}

}  // namespace tavdv
