// Every recorded sample once: exact mode against the samples the frames were written with and
// against ffmpeg, the audio segments of files whose mode changes, the sample <-> frame map in
// both modes, and sample counts a host can ask for in full. Through the C API, as hosts use it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interface/tavdv.h"
#include "tests/support/recorded_audio_material.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

using recorded::Format;
using recorded::Made;
using recorded::Piece;

class Handle {
 public:
  explicit Handle(const std::string& path) { code_ = tavdv_open(&dv_, path.c_str(), nullptr); }
  ~Handle() { tavdv_close(dv_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  tavdv_decoder* get() const { return dv_; }
  tavdv_result code() const { return code_; }

  // n samples of stream at p in mode; the code in *code.
  std::vector<int16_t> Read(uint32_t mode, uint32_t stream, int64_t p, uint32_t n,
                            tavdv_result* code) const {
    std::vector<int16_t> out(static_cast<size_t>(n) * 2);
    size_t written = 0;
    const size_t bytes = out.size() * 2;
    *code = mode == TAVDV_AUDIO_EXACT
                ? tavdv_read_audio_exact(dv_, stream, p, n, 2, out.data(), bytes, &written)
                : tavdv_read_audio(dv_, stream, p, n, 2, out.data(), bytes, &written);
    out.resize(written / 2);
    return out;
  }
  int64_t Count(uint32_t stream, uint32_t mode) const {
    int64_t count = -1;
    EXPECT_EQ(tavdv_audio_sample_count(dv_, stream, mode, &count), TAVDV_OK);
    return count;
  }
  std::vector<tavdv_audio_segment> Segments() const {
    size_t count = 0;
    EXPECT_EQ(tavdv_audio_segments(dv_, nullptr, 0, &count), TAVDV_E_BUFFER_TOO_SMALL);
    std::vector<tavdv_audio_segment> segments(count);
    EXPECT_EQ(tavdv_audio_segments(dv_, segments.data(), count, &count), TAVDV_OK);
    return segments;
  }

 private:
  tavdv_decoder* dv_ = nullptr;
  tavdv_result code_ = 0;
};

struct Expected {
  int64_t first, last;
  uint32_t rate, streams, bits, locked;
};

struct Case {
  std::string name;
  Made made;
  std::vector<Expected> segments;
};

// 1068 samples in every 525/60 frame, as unlocked 32 kHz recorders write: 8 more a block than
// the frame clock's 32032.
uint32_t Unlocked1068(uint64_t) { return 1068; }

std::vector<Case> MadeCases() {
  const auto u32 = Format(32000, 12, 1, false);
  const auto l44 = Format(44100, 16, 1, true);
  const auto s48 = Format(48000, 16, 1, true);
  const auto q32 = Format(32000, 12, 2, true);
  const auto d32 = Format(32000, 12, 1, true);
  std::vector<Case> cases;
  cases.push_back({"unlocked 32 kHz, 1068 a frame",
                   recorded::MakeFile("rec_unlocked32.dv", false, {{90, u32, Unlocked1068}}),
                   {{0, 89, 32000, 1, 12, 0}}});
  cases.push_back({"44.1 kHz",
                   recorded::MakeFile("rec_44k.dv", false, {{60, l44}}),
                   {{0, 59, 44100, 1, 16, 1}}});
  cases.push_back(
      {"48 kHz, 32 kHz four channels, 32 kHz two, 48 kHz",
       recorded::MakeFile("rec_changes.dv", false, {{31, s48}, {40, q32}, {33, d32}, {31, s48}}),
       {{0, 30, 48000, 1, 16, 1},
        {31, 70, 32000, 2, 12, 1},
        {71, 103, 32000, 1, 12, 1},
        {104, 134, 48000, 1, 16, 1}}});
  cases.push_back({"625/50 12-bit four channels, the second pair falls silent",
                   recorded::MakeFile("rec_pair_silent.dv", true, {{40, q32}, {27, d32}}),
                   {{0, 39, 32000, 2, 12, 1}, {40, 66, 32000, 1, 12, 1}}});
  return cases;
}

void ExpectFrameMap(const Handle& dv, uint32_t stream, const std::vector<uint32_t>& perFrame,
                    const std::string& name) {
  int64_t expectedFirst = 0;
  for (size_t f = 0; f < perFrame.size(); ++f) {
    int64_t first = -1;
    uint32_t count = 0;
    ASSERT_EQ(tavdv_audio_frame_samples(dv.get(), stream, TAVDV_AUDIO_EXACT,
                                        static_cast<int64_t>(f), &first, &count),
              TAVDV_OK);
    ASSERT_EQ(first, expectedFirst) << name << " stream " << stream << " frame " << f;
    ASSERT_EQ(count, perFrame[f]) << name << " stream " << stream << " frame " << f;
    if (count != 0) {
      for (const int64_t s : {first, first + count - 1}) {
        int64_t frame = -1;
        ASSERT_EQ(tavdv_audio_frame_of_sample(dv.get(), stream, TAVDV_AUDIO_EXACT, s, &frame),
                  TAVDV_OK);
        ASSERT_EQ(frame, static_cast<int64_t>(f)) << name << " sample " << s;
      }
    }
    expectedFirst += count;
  }
}

TEST(RecordedAudioTest, ExactModeGivesEveryRecordedSampleOnce) {
  for (const Case& c : MadeCases()) {
    Handle dv(c.made.path);
    ASSERT_EQ(dv.code(), TAVDV_OK) << c.name;

    const std::vector<tavdv_audio_segment> segments = dv.Segments();
    ASSERT_EQ(segments.size(), c.segments.size()) << c.name;
    for (size_t k = 0; k < segments.size(); ++k) {
      const tavdv_audio_segment& s = segments[k];
      const Expected& e = c.segments[k];
      EXPECT_EQ(s.first_frame, e.first) << c.name << " segment " << k;
      EXPECT_EQ(s.last_frame, e.last) << c.name << " segment " << k;
      EXPECT_EQ(s.sample_rate, e.rate) << c.name << " segment " << k;
      EXPECT_EQ(s.streams, e.streams) << c.name << " segment " << k;
      EXPECT_EQ(s.quantization_bits, e.bits) << c.name << " segment " << k;
      EXPECT_EQ(s.locked, e.locked) << c.name << " segment " << k;
    }

    const uint32_t streams =
        std::max_element(c.segments.begin(), c.segments.end(),
                         [](const Expected& a, const Expected& b) { return a.streams < b.streams; })
            ->streams;
    for (uint32_t stream = 0; stream < streams; ++stream) {
      const std::vector<int16_t>& want = c.made.streams[stream];
      const auto total = static_cast<int64_t>(want.size() / 2);
      ASSERT_EQ(dv.Count(stream, TAVDV_AUDIO_EXACT), total) << c.name << " stream " << stream;
      ExpectFrameMap(dv, stream, c.made.framesSamples[stream], c.name);

      // The whole stream at once, then in pieces that start and end anywhere.
      tavdv_result code = 0;
      std::vector<int16_t> got =
          dv.Read(TAVDV_AUDIO_EXACT, stream, 0, static_cast<uint32_t>(total), &code);
      ASSERT_EQ(code, TAVDV_OK) << c.name << " stream " << stream;
      ASSERT_TRUE(got == want) << c.name << " stream " << stream;
      got.clear();
      for (int64_t p = 0; p < total; p += 777) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(777, total - p));
        const std::vector<int16_t> piece = dv.Read(TAVDV_AUDIO_EXACT, stream, p, n, &code);
        ASSERT_EQ(code, TAVDV_OK) << c.name << " p=" << p;
        got.insert(got.end(), piece.begin(), piece.end());
      }
      ASSERT_TRUE(got == want) << c.name << " stream " << stream << " in pieces";
      // Past the end: what there is, then the range code.
      EXPECT_EQ(dv.Read(TAVDV_AUDIO_EXACT, stream, total - 3, 10, &code).size(), 6u);
      EXPECT_EQ(code, TAVDV_E_AUDIO_RANGE);
      EXPECT_TRUE(dv.Read(TAVDV_AUDIO_EXACT, stream, total, 1, &code).empty());
      EXPECT_EQ(code, TAVDV_E_AUDIO_RANGE);
    }
    tavdv_result code = 0;
    dv.Read(TAVDV_AUDIO_EXACT, streams, 0, 1, &code);
    EXPECT_EQ(code, TAVDV_E_AUDIO_STREAM) << c.name;
  }
}

std::vector<int16_t> Ffmpeg(const std::string& path, int stream = 0) {
  const std::vector<uint8_t> bytes = ffref::DecodeAudio(path, stream);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The real 32 kHz capture, repeated so that its unlocked pattern runs across many blocks.
std::string RepeatedSample(const std::string& name, int times) {
  const std::vector<uint8_t> once = testpaths::ReadAll(testpaths::Sample(name));
  std::vector<uint8_t> all;
  for (int t = 0; t < times; ++t) all.insert(all.end(), once.begin(), once.end());
  std::string path = testpaths::Scratch("rec_x" + std::to_string(times) + "_" + name);
  testpaths::WriteAll(path, all);
  return path;
}

TEST(RecordedAudioTest, ExactModeEqualsFfmpegOnCapturesOfSeveralRecordings) {
  const std::string paths[] = {testpaths::TestData("recordings_48k.dv"),
                               RepeatedSample("jj_dv-toolbox_sony_good_quality.dv", 3)};
  for (const std::string& path : paths) {
    const std::vector<int16_t> want = Ffmpeg(path);
    Handle dv(path);
    ASSERT_EQ(dv.code(), TAVDV_OK) << path;
    const auto total = static_cast<int64_t>(want.size() / 2);
    ASSERT_EQ(dv.Count(0, TAVDV_AUDIO_EXACT), total) << path;
    tavdv_result code = 0;
    const std::vector<int16_t> got =
        dv.Read(TAVDV_AUDIO_EXACT, 0, 0, static_cast<uint32_t>(total), &code);
    EXPECT_EQ(code, TAVDV_OK) << path;
    EXPECT_TRUE(got == want) << path;
    EXPECT_EQ(dv.Segments().size(), 1u) << path;
  }
}

// Every channel pair of the wider kinds (a pair a DIF channel) in exact mode: ffmpeg's PCM of
// that stream, sample for sample.
TEST(RecordedAudioTest, ExactModeEqualsFfmpegOnEveryPairOfTheWiderKinds) {
  const struct {
    const char* name;
    uint32_t streams;
  } files[] = {{"dv50_625_audio.dv", 2}, {"dv100_1080_60.dv", 4}, {"dv100_1080_50.dv", 4}};
  for (const auto& f : files) {
    const std::string path = testpaths::TestData(f.name);
    Handle dv(path);
    ASSERT_EQ(dv.code(), TAVDV_OK) << path;
    for (uint32_t s = 0; s < f.streams; ++s) {
      const std::vector<int16_t> want = Ffmpeg(path, static_cast<int>(s));
      const auto total = static_cast<int64_t>(want.size() / 2);
      ASSERT_GT(total, 0) << path << " stream " << s;
      ASSERT_EQ(dv.Count(s, TAVDV_AUDIO_EXACT), total) << path << " stream " << s;
      tavdv_result code = 0;
      const std::vector<int16_t> got =
          dv.Read(TAVDV_AUDIO_EXACT, s, 0, static_cast<uint32_t>(total), &code);
      EXPECT_EQ(code, TAVDV_OK) << path << " stream " << s;
      EXPECT_TRUE(got == want) << path << " stream " << s;
    }
  }
}

TEST(RecordedAudioTest, TheStreamsCountIsWhatCanBeAskedFor) {
  std::vector<std::string> paths = {testpaths::TestData("recordings_48k.dv"),
                                    testpaths::TestData("ntsc_48k.dv"),
                                    testpaths::TestData("pal_48k.dv")};
  for (const Case& c : MadeCases()) paths.push_back(c.made.path);
  for (const std::string& path : paths) {
    Handle dv(path);
    ASSERT_EQ(dv.code(), TAVDV_OK) << path;
    tavdv_stream_info info;
    ASSERT_EQ(tavdv_get_stream_info(dv.get(), &info), TAVDV_OK);
    const int64_t total = info.audio[0].total_samples;
    EXPECT_EQ(dv.Count(0, TAVDV_AUDIO_SYNC), total) << path;
    tavdv_result code = 0;
    EXPECT_EQ(dv.Read(TAVDV_AUDIO_SYNC, 0, 0, static_cast<uint32_t>(total), &code).size(),
              static_cast<size_t>(total) * 2)
        << path;
    EXPECT_FALSE(tavdv_failed(code)) << path << " " << tavdv_result_name(code);
    EXPECT_EQ(dv.Read(TAVDV_AUDIO_SYNC, 0, total - 1, 2, &code).size(), 2u) << path;
    EXPECT_EQ(code, TAVDV_E_AUDIO_RANGE) << path;

    // Every frame's span on the frame clock follows the one before, and its samples map back.
    int64_t next = 0;
    for (int64_t f = 0; f < info.source_frame_count; ++f) {
      int64_t first = -1;
      uint32_t count = 0;
      ASSERT_EQ(tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, f, &first, &count),
                TAVDV_OK);
      ASSERT_EQ(first, next) << path << " frame " << f;
      int64_t frame = -1;
      ASSERT_EQ(
          tavdv_audio_frame_of_sample(dv.get(), 0, TAVDV_AUDIO_SYNC, first + count - 1, &frame),
          TAVDV_OK);
      ASSERT_EQ(frame, f) << path;
      next = first + count;
    }
    EXPECT_EQ(next, total) << path;
  }
}

TEST(RecordedAudioTest, MapRefusals) {
  Handle dv(testpaths::TestData("ntsc_48k.dv"));
  ASSERT_EQ(dv.code(), TAVDV_OK);
  int64_t value = 0;
  uint32_t count = 0;
  struct Refusal {
    tavdv_result got, want;
  };
  const Refusal refusals[] = {
      {tavdv_audio_sample_count(dv.get(), 0, 2, &value), TAVDV_E_INVALID_ARGUMENT},
      {tavdv_audio_sample_count(dv.get(), 1, TAVDV_AUDIO_SYNC, &value), TAVDV_E_AUDIO_STREAM},
      {tavdv_audio_sample_count(dv.get(), 1, TAVDV_AUDIO_EXACT, &value), TAVDV_E_AUDIO_STREAM},
      {tavdv_audio_sample_count(nullptr, 0, 0, &value), TAVDV_E_INVALID_ARGUMENT},
      {tavdv_audio_frame_of_sample(dv.get(), 0, TAVDV_AUDIO_SYNC, -1, &value), TAVDV_E_AUDIO_RANGE},
      {tavdv_audio_frame_of_sample(dv.get(), 0, TAVDV_AUDIO_EXACT, 1 << 30, &value),
       TAVDV_E_AUDIO_RANGE},
      {tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, 30, &value, &count),
       TAVDV_E_AUDIO_RANGE},
      {tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_EXACT, -1, &value, &count),
       TAVDV_E_AUDIO_RANGE},
      {tavdv_audio_segments(dv.get(), nullptr, 1, reinterpret_cast<size_t*>(&value)),
       TAVDV_E_INVALID_ARGUMENT},
      {tavdv_read_audio_exact(dv.get(), 0, 0, 10, 3, reinterpret_cast<int16_t*>(&value), 60,
                              nullptr),
       TAVDV_E_CHANNELS},
      {tavdv_read_audio_exact(dv.get(), 0, 0, 10, 2, reinterpret_cast<int16_t*>(&value), 39,
                              nullptr),
       TAVDV_E_BUFFER_TOO_SMALL},
  };
  for (size_t k = 0; k < sizeof refusals / sizeof refusals[0]; ++k) {
    EXPECT_EQ(refusals[k].got, refusals[k].want) << "refusal " << k;
  }
}

// The largest second difference of each channel: small for a pure tone (amplitude x the
// angular step squared), large where a sample is inserted, dropped or the tone jumps.
std::vector<int32_t> Roughness(const std::vector<int16_t>& stereo, size_t from, size_t to) {
  std::vector<int32_t> most(2, 0);
  for (size_t k = from + 1; k + 1 < to; ++k) {
    for (size_t c = 0; c < 2; ++c) {
      const int32_t d = stereo[2 * (k + 1) + c] - 2 * stereo[2 * k + c] + stereo[2 * (k - 1) + c];
      most[c] = std::max(most[c], std::abs(d));
    }
  }
  return most;
}

struct SyncCase {
  std::string name;
  std::string path;
  int64_t exactUntil;  // sync = exact before this frame (the first block's last, or a break's)
  int64_t exactFrom;   // a frame from which sync = exact again, shifted (-1: none)
};

// Each recording restarts the 48 kHz pattern: a break inside a block, long recordings around
// it, so that the audio before the break's block and a block after it is locked and continuous.
uint32_t Restarted(uint64_t frame) {
  return dvfixture::CadenceCount(false, 48000, frame < 71 ? frame : frame - 71);
}

TEST(RecordedAudioTest, SyncModeLaysEveryRecordedSampleOnTheFrameClock) {
  const auto s48 = Format(48000, 16, 1, true);
  const auto u32 = Format(32000, 16, 1, false);
  const Made broken = recorded::MakeFile("sync_break.dv", false, {{160, s48, Restarted}});
  const Made unlocked = recorded::MakeFile("sync_unlocked.dv", false, {{90, u32, Unlocked1068}});
  const SyncCase cases[] = {
      {"ffmpeg capture of six recordings", testpaths::TestData("recordings_48k.dv"), 29, -1},
      {"a break inside a block", broken.path, 89, 125},
      {"unlocked 32 kHz", unlocked.path, 29, -1},
  };
  for (const SyncCase& c : cases) {
    Handle dv(c.path);
    ASSERT_EQ(dv.code(), TAVDV_OK) << c.name;
    const int64_t clock = dv.Count(0, TAVDV_AUDIO_SYNC);
    const int64_t recorded = dv.Count(0, TAVDV_AUDIO_EXACT);
    EXPECT_NE(clock, recorded) << c.name;
    tavdv_result code = 0;
    const std::vector<int16_t> sync =
        dv.Read(TAVDV_AUDIO_SYNC, 0, 0, static_cast<uint32_t>(clock), &code);
    ASSERT_EQ(code, TAVDV_OK) << c.name;
    const std::vector<int16_t> exact =
        dv.Read(TAVDV_AUDIO_EXACT, 0, 0, static_cast<uint32_t>(recorded), &code);
    ASSERT_EQ(code, TAVDV_OK) << c.name;

    // The recorded tones go on across every break; on the clock they stay as smooth as
    // resampling leaves a pure tone: nothing inserted, nothing dropped.
    const std::vector<int32_t> tone = Roughness(exact, 0, exact.size() / 2);
    const std::vector<int32_t> laid = Roughness(sync, 0, sync.size() / 2);
    for (size_t ch = 0; ch < 2; ++ch) {
      EXPECT_LE(laid[ch], tone[ch] * 11 / 10 + 3) << c.name << " channel " << ch;
    }
    // Whatever was read before: pieces in order, and ranges anywhere on a fresh decoder.
    std::vector<int16_t> pieces;
    for (int64_t p = 0; p < clock; p += 1777) {
      const auto n = static_cast<uint32_t>(std::min<int64_t>(1777, clock - p));
      const std::vector<int16_t> piece = dv.Read(TAVDV_AUDIO_SYNC, 0, p, n, &code);
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(pieces == sync) << c.name;
    Handle fresh(c.path);
    for (const int64_t p : {clock / 2, clock - 5000, int64_t{60000}, int64_t{3}}) {
      const std::vector<int16_t> piece = fresh.Read(TAVDV_AUDIO_SYNC, 0, p, 3000, &code);
      ASSERT_EQ(piece.size(), 6000u) << c.name;
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), sync.begin() + 2 * p))
          << c.name << " p=" << p;
    }
    // Locked continuous audio is its recorded samples, sample for sample.
    int64_t untilSample = 0;
    uint32_t span = 0;
    ASSERT_EQ(
        tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, c.exactUntil, &untilSample, &span),
        TAVDV_OK);
    const auto until = static_cast<size_t>(untilSample);
    ASSERT_TRUE(std::equal(sync.begin(), sync.begin() + 2 * until, exact.begin())) << c.name;
    if (c.exactFrom >= 0) {
      int64_t clockFirst = 0;
      int64_t recordedFirst = 0;
      uint32_t n = 0;
      ASSERT_EQ(
          tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, c.exactFrom, &clockFirst, &n),
          TAVDV_OK);
      ASSERT_EQ(tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_EXACT, c.exactFrom,
                                          &recordedFirst, &n),
                TAVDV_OK);
      EXPECT_EQ(clock - clockFirst, recorded - recordedFirst) << c.name;
      EXPECT_TRUE(
          std::equal(sync.begin() + 2 * clockFirst, sync.end(), exact.begin() + 2 * recordedFirst))
          << c.name;
    }
  }
}

TEST(RecordedAudioTest, SyncModeOnARealUnlockedCapture) {
  // The Sony 32 kHz sample repeated: real unlocked audio on the clock, whole or in pieces, the
  // same; every position asked for is there.
  const std::string path = RepeatedSample("jj_dv-toolbox_sony_good_quality.dv", 8);
  Handle dv(path);
  ASSERT_EQ(dv.code(), TAVDV_OK);
  const int64_t clock = dv.Count(0, TAVDV_AUDIO_SYNC);
  tavdv_result code = 0;
  const std::vector<int16_t> whole =
      dv.Read(TAVDV_AUDIO_SYNC, 0, 0, static_cast<uint32_t>(clock), &code);
  ASSERT_FALSE(tavdv_failed(code)) << tavdv_result_name(code);
  ASSERT_EQ(whole.size(), static_cast<size_t>(clock) * 2);
  Handle fresh(path);
  std::vector<int16_t> pieces;
  for (int64_t p = clock; p > 0;) {
    const int64_t from = std::max<int64_t>(0, p - 3001);
    const std::vector<int16_t> piece =
        fresh.Read(TAVDV_AUDIO_SYNC, 0, from, static_cast<uint32_t>(p - from), &code);
    pieces.insert(pieces.begin(), piece.begin(), piece.end());
    p = from;
  }
  EXPECT_TRUE(pieces == whole);
}

TEST(RecordedAudioTest, SyncModeServesOtherRatesAtTheFirstSegmentsRate) {
  // 48 kHz, then 32 kHz (two pairs), then 48 kHz again: one rate on the clock, every segment
  // at its own speed (the tone of the 32 kHz part is the same 440 Hz at 48 kHz).
  const Made made = recorded::MakeFile("sync_rates.dv", false,
                                       {{31, Format(48000, 16, 1, true)},
                                        {40, Format(32000, 12, 2, true)},
                                        {31, Format(48000, 16, 1, true)}});
  Handle dv(made.path);
  ASSERT_EQ(dv.code(), TAVDV_OK);
  const int64_t clock = dv.Count(0, TAVDV_AUDIO_SYNC);
  // Three blocks of the 48 kHz clock, then the last 48 kHz part's frames as recorded.
  int64_t tail = 0;
  for (size_t f = 90; f < 102; ++f) tail += made.framesSamples[0][f];
  EXPECT_EQ(clock, 3 * 48048 + tail);
  tavdv_result code = 0;
  const std::vector<int16_t> sync =
      dv.Read(TAVDV_AUDIO_SYNC, 0, 0, static_cast<uint32_t>(clock), &code);
  ASSERT_FALSE(tavdv_failed(code)) << tavdv_result_name(code);
  int64_t first = 0;
  int64_t last = 0;
  uint32_t n = 0;
  ASSERT_EQ(tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, 33, &first, &n), TAVDV_OK);
  ASSERT_EQ(tavdv_audio_frame_samples(dv.get(), 0, TAVDV_AUDIO_SYNC, 68, &last, &n), TAVDV_OK);
  // Inside the 32 kHz part, the clock's samples follow the tone (12-bit codes of amplitude
  // 400 decode to the same values) as the frame clock's time gives it, within a recorded
  // sample's time (a 440 Hz tone of 400 moves 35 in 1/32000 s): at the wrong speed or pitch
  // it would drift away within a few frames.
  double most = 0;
  double squares = 0;
  for (int64_t t = first; t < last; ++t) {
    const double want = recorded::Tone(0, 0, static_cast<double>(t) / 48000) * 800;
    const double error = sync[static_cast<size_t>(2 * t)] - want;
    most = std::max(most, std::fabs(error));
    squares += error * error;
  }
  EXPECT_LT(most, 40.0);
  EXPECT_LT(std::sqrt(squares / static_cast<double>(last - first)), 15.0);
  // In the 48 kHz parts the samples are the recorded ones.
  const std::vector<int16_t>& recorded = made.streams[0];
  EXPECT_TRUE(std::equal(sync.begin(), sync.begin() + 2 * 48048, recorded.begin()));

  // The second pair, which the first frame does not record: the next stream, on the same
  // clock, its own tone where the 32 kHz part records it, silence elsewhere.
  // (Its whole blocks are the first stream's; in the last, partial one its silent frames
  // count the nominal 1602 samples.)
  const int64_t pairClock = dv.Count(1, TAVDV_AUDIO_SYNC);
  EXPECT_LE(std::llabs(pairClock - clock), 12);
  const std::vector<int16_t> second =
      dv.Read(TAVDV_AUDIO_SYNC, 1, 0, static_cast<uint32_t>(pairClock), &code);
  ASSERT_EQ(second.size(), static_cast<size_t>(pairClock) * 2) << tavdv_result_name(code);
  EXPECT_EQ(code, TAVDV_W_AUDIO_SILENCE);
  double pairMost = 0;
  double pairSquares = 0;
  for (int64_t t = first; t < last; ++t) {
    const double want = recorded::Tone(1, 1, static_cast<double>(t) / 48000) * 800;
    const double error = second[static_cast<size_t>(2 * t + 1)] - want;
    pairMost = std::max(pairMost, std::fabs(error));
    pairSquares += error * error;
  }
  // A 1000 Hz tone of 320 moves 63 in 1/32000 s, 42 in 1/48000 s (this stream's clock runs a
  // sample behind the first's from frame 30 on, which it counts at the nominal 1602).
  EXPECT_LT(pairMost, 130.0);
  EXPECT_LT(std::sqrt(pairSquares / static_cast<double>(last - first)), 60.0);
  EXPECT_TRUE(
      std::all_of(second.begin(), second.begin() + 2 * 48048, [](int16_t v) { return v == 0; }));
}

}  // namespace
