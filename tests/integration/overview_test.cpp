// A capture at a glance through the C API (tavdv_overview.h): the audio peak of each frame and
// the silent stretches on a made capture, the damaged stretches worst first, and the recapture
// verdict.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/tavdv.h"
#include "interface/tavdv_overview.h"
#include "interface/tavdv_tape.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_paths.h"

namespace {

struct Closed {
  void operator()(tavdv_decoder* dv) const { tavdv_close(dv); }
};
using Handle = std::unique_ptr<tavdv_decoder, Closed>;

Handle Open(const std::string& path) {
  tavdv_decoder* dv = nullptr;
  EXPECT_EQ(tavdv_open(&dv, path.c_str(), nullptr), TAVDV_OK) << path;
  return Handle(dv);
}

std::vector<tavdv_tape_frame> ReadFrames(tavdv_decoder* dv) {
  tavdv_stream_info info;
  tavdv_get_stream_info(dv, &info);
  tavdv_tape* tape = nullptr;
  EXPECT_EQ(tavdv_read_tape(dv, 0, info.source_frame_count - 1, nullptr, nullptr, &tape), TAVDV_OK);
  std::vector<tavdv_tape_frame> frames(static_cast<size_t>(tavdv_tape_frame_count(tape)));
  for (size_t n = 0; n < frames.size(); ++n) {
    tavdv_tape_get_frame(tape, static_cast<int64_t>(n), &frames[n]);
  }
  tavdv_free_tape(tape);
  return frames;
}

std::vector<tavdv_stretch> Silences(const std::vector<uint16_t>& peaks, int64_t minFrames) {
  size_t count = 0;
  const tavdv_result sized =
      tavdv_silent_stretches(peaks.data(), peaks.size(), 0, minFrames, nullptr, 0, &count);
  EXPECT_EQ(sized, count == 0 ? TAVDV_OK : TAVDV_E_BUFFER_TOO_SMALL);
  std::vector<tavdv_stretch> out(count);
  EXPECT_EQ(
      tavdv_silent_stretches(peaks.data(), peaks.size(), 0, minFrames, out.data(), count, &count),
      TAVDV_OK);
  return out;
}

std::vector<tavdv_damage_stretch> Damage(const std::vector<tavdv_tape_frame>& frames) {
  size_t count = 0;
  tavdv_damage_stretches(frames.data(), frames.size(), nullptr, 0, &count);
  std::vector<tavdv_damage_stretch> out(count);
  EXPECT_EQ(tavdv_damage_stretches(frames.data(), frames.size(), out.data(), count, &count),
            TAVDV_OK);
  return out;
}

int StopAtHalf(void*, uint32_t progress) { return progress >= TAVDV_PROGRESS_FULL / 2 ? 1 : 0; }

TEST(OverviewTest, PeaksShowTheToneAndItsSilentStretch) {
  const std::string path = tapetest::ReportCapture().Save("overview_capture.dv");
  Handle dv = Open(path);
  std::vector<uint16_t> peaks(90);
  ASSERT_EQ(tavdv_audio_peaks(dv.get(), 0, 0, 89, peaks.data(), peaks.size(), nullptr, nullptr),
            TAVDV_OK);
  for (size_t n = 0; n < peaks.size(); ++n) {
    const bool silent = n >= tapetest::kSilentFirst && n <= tapetest::kSilentLast;
    // The tone (ffmpeg's sine, 1/8 of full scale, mixed to two channels); frame 42's one error
    // sample is no dropout.
    if (silent) {
      EXPECT_EQ(peaks[n], 0) << n;
    } else {
      EXPECT_NEAR(peaks[n], 2896, 40) << n;
    }
  }
  const std::vector<tavdv_stretch> found = Silences(peaks, 15);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first_frame, 62);
  EXPECT_EQ(found[0].last_frame, 81);
  EXPECT_TRUE(Silences(peaks, 21).empty());

  // A range's peaks start at its first frame.
  std::vector<uint16_t> part(10);
  ASSERT_EQ(tavdv_audio_peaks(dv.get(), 0, 58, 67, part.data(), part.size(), nullptr, nullptr),
            TAVDV_OK);
  EXPECT_EQ(std::vector<uint16_t>(part.begin(), part.end()),
            std::vector<uint16_t>(peaks.begin() + 58, peaks.begin() + 68));

  EXPECT_EQ(tavdv_audio_peaks(dv.get(), 1, 0, 89, peaks.data(), peaks.size(), nullptr, nullptr),
            TAVDV_E_AUDIO_STREAM);
  EXPECT_EQ(tavdv_audio_peaks(dv.get(), 0, 0, 89, peaks.data(), 89, nullptr, nullptr),
            TAVDV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(tavdv_audio_peaks(dv.get(), 0, 0, 90, peaks.data(), 91, nullptr, nullptr),
            TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_audio_peaks(dv.get(), 0, 0, 89, peaks.data(), 90, StopAtHalf, nullptr),
            TAVDV_E_STOPPED);
}

TEST(OverviewTest, SilentStretchesAtTheEndsAndTheirRefusals) {
  const std::vector<uint16_t> peaks = {0, 32, 0, 33, 5, 5, 5, 900, 1, 2};
  const std::vector<tavdv_stretch> found = Silences(peaks, 2);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].first_frame, 0);
  EXPECT_EQ(found[0].last_frame, 2);
  EXPECT_EQ(found[1].first_frame, 4);
  EXPECT_EQ(found[1].last_frame, 6);
  EXPECT_EQ(found[2].first_frame, 8);  // runs to the last peak
  EXPECT_EQ(found[2].last_frame, 9);
  size_t count = 9;
  EXPECT_EQ(tavdv_silent_stretches(peaks.data(), peaks.size(), 100, 3, nullptr, 0, &count),
            TAVDV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(tavdv_silent_stretches(peaks.data(), peaks.size(), 0, 0, nullptr, 0, &count),
            TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_silent_stretches(nullptr, 3, 0, 1, nullptr, 0, &count), TAVDV_E_INVALID_ARGUMENT);
}

TEST(OverviewTest, DamageOfTheMadeCaptureIsOneStretchWithItsCounts) {
  const std::string path = tapetest::ReportCapture().Save("overview_damage.dv");
  Handle dv = Open(path);
  const std::vector<tavdv_tape_frame> frames = ReadFrames(dv.get());
  const std::vector<tavdv_damage_stretch> found = Damage(frames);
  ASSERT_EQ(found.size(), 1u);
  const tavdv_damage_stretch& s = found[0];
  EXPECT_EQ(s.first_frame, 40);
  EXPECT_EQ(s.last_frame, 44);
  EXPECT_EQ(s.error_video_blocks, 6u);        // 5 in frame 40, 1 in 43
  EXPECT_EQ(s.concealed_video_blocks, 136u);  // 1 in 41, 135 in 44
  EXPECT_EQ(s.audio_error_samples, 1u);
  EXPECT_EQ(s.lost_frames, 0);
  EXPECT_EQ(s.odd_sequence_errors, 137u);  // sequences 1, 3 (frame 40) and 9
  EXPECT_EQ(s.even_sequence_errors, 5u);
  EXPECT_EQ(tavdv_damage_verdict(frames.data(), frames.size(), 0), TAVDV_VERDICT_RECAPTURE);
}

tavdv_tape_frame Frame(int64_t n, uint32_t errors, bool lost = false) {
  tavdv_tape_frame f = {};
  f.frame = n;
  f.blocks.sequences = 10;
  if (errors > 0 || lost) f.flags |= TAVDV_TAPE_DAMAGED;
  f.metadata.error_video_blocks = errors;
  f.blocks.video_error_blocks[n % 2] = static_cast<uint16_t>(errors);
  if (lost) f.flags |= TAVDV_TAPE_VIDEO_CONCEALED;
  return f;
}

// frames: count frames, damaged where runs say (first, length, errors a frame).
struct DamagedRun {
  int64_t first, length;
  uint32_t errors;
  bool lost;
};
std::vector<tavdv_tape_frame> Frames(int64_t count, const std::vector<DamagedRun>& runs) {
  std::vector<tavdv_tape_frame> out;
  for (int64_t n = 0; n < count; ++n) {
    uint32_t errors = 0;
    bool lost = false;
    for (const DamagedRun& r : runs) {
      if (n >= r.first && n < r.first + r.length) {
        errors = r.errors;
        lost = r.lost;
      }
    }
    out.push_back(Frame(n, errors, lost));
  }
  return out;
}

TEST(OverviewTest, DamageStretchesComeWorstFirst) {
  // Longer first; of equal length the one with more bad blocks; then the earlier.
  const std::vector<tavdv_damage_stretch> found = Damage(Frames(100, {{5, 2, 1, false},
                                                                      {10, 3, 1, false},
                                                                      {20, 2, 9, false},
                                                                      {30, 2, 1, false},
                                                                      {40, 1, 0, true}}));
  std::vector<int64_t> firsts;
  for (const tavdv_damage_stretch& s : found) firsts.push_back(s.first_frame);
  EXPECT_EQ(firsts, (std::vector<int64_t>{10, 20, 5, 30, 40}));
  EXPECT_EQ(found[0].last_frame, 12);
  EXPECT_EQ(found[0].error_video_blocks, 3u);
  EXPECT_EQ(found[0].even_sequence_errors, 2u);  // frames 10 and 12
  EXPECT_EQ(found[0].odd_sequence_errors, 1u);
  EXPECT_EQ(found[4].lost_frames, 1);
  size_t count = 0;
  EXPECT_EQ(tavdv_damage_stretches(nullptr, 0, nullptr, 0, &count), TAVDV_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(tavdv_damage_stretches(nullptr, 4, nullptr, 0, &count), TAVDV_E_INVALID_ARGUMENT);
}

TEST(OverviewTest, VerdictWeighsLostPicturesLengthAndShare) {
  struct Case {
    const char* name;
    int64_t frames;
    std::vector<DamagedRun> runs;
    uint32_t is625;
    uint32_t verdict;
  };
  const Case cases[] = {
      {"clean", 500, {}, 0, TAVDV_VERDICT_NONE},
      {"a few marred frames", 1000, {{10, 3, 4, false}, {600, 2, 1, false}}, 0, TAVDV_VERDICT_SOME},
      {"one lost picture", 1000, {{10, 1, 0, true}}, 0, TAVDV_VERDICT_RECAPTURE},
      {"a second of 525/60", 10000, {{10, 30, 1, false}}, 0, TAVDV_VERDICT_RECAPTURE},
      {"25 frames of 525/60", 10000, {{10, 25, 1, false}}, 0, TAVDV_VERDICT_SOME},
      {"a second of 625/50", 10000, {{10, 25, 1, false}}, 1, TAVDV_VERDICT_RECAPTURE},
      {"1% of the frames",
       1000,
       {{0, 5, 1, false}, {100, 5, 1, false}},
       0,
       TAVDV_VERDICT_RECAPTURE},
      {"below 1%", 1001, {{0, 5, 1, false}, {100, 5, 1, false}}, 0, TAVDV_VERDICT_SOME},
  };
  for (const Case& c : cases) {
    const std::vector<tavdv_tape_frame> frames = Frames(c.frames, c.runs);
    EXPECT_EQ(tavdv_damage_verdict(frames.data(), frames.size(), c.is625), c.verdict) << c.name;
  }
  EXPECT_EQ(tavdv_damage_verdict(nullptr, 0, 0), TAVDV_VERDICT_NONE);
}

}  // namespace
