// The tape through the C API (tavdv_tape.h) on made captures and the real samples: the flags
// of each frame, the state of the timecode, the counts per DIF sequence, the reading's
// progress and stop, and the arguments it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/tavdv.h"
#include "interface/tavdv_tape.h"
#include "tests/support/dv_fixture_writer.h"
#include "tests/support/tape_capture.h"
#include "tests/support/test_paths.h"

namespace {

using tapetest::Capture;
using tapetest::When;

struct Closed {
  void operator()(tavdv_decoder* dv) const { tavdv_close(dv); }
  void operator()(tavdv_tape* tape) const { tavdv_free_tape(tape); }
};
using Handle = std::unique_ptr<tavdv_decoder, Closed>;
using TapePtr = std::unique_ptr<tavdv_tape, Closed>;

Handle Open(const std::string& path) {
  tavdv_decoder* dv = nullptr;
  EXPECT_EQ(tavdv_open(&dv, path.c_str(), nullptr), TAVDV_OK) << path;
  return Handle(dv);
}

TapePtr ReadAll(tavdv_decoder* dv) {
  tavdv_stream_info info;
  tavdv_get_stream_info(dv, &info);
  tavdv_tape* tape = nullptr;
  EXPECT_EQ(tavdv_read_tape(dv, 0, info.source_frame_count - 1, nullptr, nullptr, &tape), TAVDV_OK);
  return TapePtr(tape);
}

tavdv_tape_frame FrameOf(const tavdv_tape* tape, int64_t n) {
  tavdv_tape_frame f = {};
  EXPECT_EQ(tavdv_tape_get_frame(tape, n, &f), TAVDV_OK);
  return f;
}

tavdv_tape_summary SummaryOf(const tavdv_tape* tape) {
  tavdv_tape_summary s = {};
  EXPECT_EQ(tavdv_tape_get_summary(tape, &s), TAVDV_OK);
  return s;
}

// Each change to frame 10 of a clean capture raises its flags, and only on that frame.
TEST(TapeReadTest, FrameFlagsNameWhatEachFrameLacksOrRepeats) {
  struct Case {
    const char* name;
    void (*change)(Capture*);
    uint32_t flags;  // of frame 10
  };
  const Case cases[] = {
      {"clean", [](Capture*) {}, 0},
      {"the timecode of frame 9 again",
       [](Capture* c) {
         dvfixture::WriteTimecode(c->Frame(10), false, dvfixture::TimecodeAfter(9, false, true));
       },
       TAVDV_TAPE_TIMECODE_REPEATED},
      {"a timecode far off",
       [](Capture* c) {
         dvfixture::WriteTimecode(c->Frame(10), false, dvfixture::TimecodeAfter(700, false, true));
       },
       TAVDV_TAPE_TIMECODE_NONCONSECUTIVE},
      {"a date a year off",
       [](Capture* c) {
         dvfixture::WriteRecordingDateTime(c->Frame(10), false, When(2023, 7, 8, 19, 55),
                                           dvfixture::kBoth);
       },
       TAVDV_TAPE_DATE_TIME_NONCONSECUTIVE},
      {"a start mark",
       [](Capture* c) { dvfixture::WriteRecordingStart(c->Frame(10), false, true); },
       TAVDV_TAPE_RECORDING_START},
      {"no AAUX packs", [](Capture* c) { dvfixture::RemoveAudioPacks(c->Frame(10), false); },
       TAVDV_TAPE_NO_AAUX | TAVDV_TAPE_NO_AUDIO_SOURCE | TAVDV_TAPE_NO_AUDIO_CONTROL},
      {"no VAUX source pack",
       [](Capture* c) { dvfixture::RemovePacks(c->Frame(10), false, 0x60, dvfixture::kBoth); },
       TAVDV_TAPE_NO_VIDEO_SOURCE},
      {"every video block concealed",
       [](Capture* c) {
         for (uint32_t s = 0; s < 10; ++s) {
           for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(c->Frame(10), s, n, 0x2);
         }
       },
       TAVDV_TAPE_DAMAGED | TAVDV_TAPE_VIDEO_CONCEALED},
  };
  for (const Case& k : cases) {
    Capture c;
    c.Append(30, 0, When(2024, 7, 8, 19, 55));
    k.change(&c);
    const Handle dv = Open(c.Save("flags_case.dv"));
    const TapePtr tape = ReadAll(dv.get());
    ASSERT_EQ(tavdv_tape_frame_count(tape.get()), 30) << k.name;
    for (int64_t n = 0; n < 30; ++n) {
      const tavdv_tape_frame f = FrameOf(tape.get(), n);
      // Frame 11 follows a frame out of line: it is measured against it.
      if (n == 11) continue;
      EXPECT_EQ(f.flags, n == 10 ? k.flags : 0u) << k.name << ", frame " << n;
    }
    const uint32_t recordings = (k.flags & TAVDV_TAPE_RECORDING_START) != 0 ? 2u : 1u;
    EXPECT_EQ(SummaryOf(tape.get()).recordings, recordings) << k.name;
  }
}

TEST(TapeReadTest, TimecodeStateTellsRunningFrozenAbsentAndPartly) {
  struct Case {
    const char* name;
    int64_t firstWithout, lastWithout;  // frames whose timecode pack is removed
    bool frozen;                        // every label 00:00:00;00
    uint32_t state;
    int64_t without, standing;
  };
  const Case cases[] = {
      {"running", -1, -1, false, TAVDV_TIMECODE_RUNNING, 0, 0},
      {"frozen", -1, -1, true, TAVDV_TIMECODE_FROZEN, 0, 30},
      {"absent", 0, 29, false, TAVDV_TIMECODE_ABSENT, 30, 0},
      {"partly absent", 5, 9, false, TAVDV_TIMECODE_PARTLY, 5, 0},
  };
  for (const Case& k : cases) {
    Capture c;
    c.Append(30, 0, When(2024, 7, 8, 19, 55));
    for (int64_t n = 0; n < 30; ++n) {
      if (k.frozen) {
        dvfixture::WriteTimecode(c.Frame(static_cast<size_t>(n)), false,
                                 dvfixture::TimecodeAfter(0, false, true));
      }
      if (n >= k.firstWithout && n <= k.lastWithout) {
        dvfixture::RemovePacks(c.Frame(static_cast<size_t>(n)), false, 0x13, dvfixture::kBoth);
      }
    }
    const Handle dv = Open(c.Save("timecode_state.dv"));
    const TapePtr tape = ReadAll(dv.get());
    const tavdv_tape_summary s = SummaryOf(tape.get());
    EXPECT_EQ(s.timecode, k.state) << k.name;
    EXPECT_EQ(s.frames_without_timecode, k.without) << k.name;
    EXPECT_EQ(s.frames_frozen_timecode, k.standing) << k.name;
    EXPECT_EQ(s.recordings, 1u) << k.name;
  }
}

// Errors on the even DIF sequences only are one head's; on both parities, the tape's.
TEST(TapeReadTest, BlockErrorsPerDifSequenceTellAHeadFromTheTape) {
  Capture oneHead;
  oneHead.Append(4, 0, When(2024, 7, 8, 19, 55));
  Capture both = oneHead;
  for (size_t f = 0; f < 2; ++f) {
    for (uint32_t s = 0; s < 10; s += 2) {
      for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(oneHead.Frame(f), s, n, 0xF);
    }
    for (uint32_t n = 0; n < 135; ++n) dvfixture::WriteVideoStatus(both.Frame(f), f, n, 0xF);
  }
  dvfixture::WipeAudioBlock(both.Frame(3), 7, 4);

  const Handle clogged = Open(oneHead.Save("one_head.dv"));
  const tavdv_tape_summary c = SummaryOf(ReadAll(clogged.get()).get());
  EXPECT_EQ(c.sequences, 10u);
  EXPECT_EQ(c.even_sequence_video_errors, 2u * 5 * 135);
  EXPECT_EQ(c.odd_sequence_video_errors, 0u);
  EXPECT_EQ(c.sequence_video_errors[4], 2u * 135);
  EXPECT_EQ(c.clogged_head, 1u);

  const Handle damaged = Open(both.Save("both_heads.dv"));
  const TapePtr tape = ReadAll(damaged.get());
  const tavdv_tape_summary d = SummaryOf(tape.get());
  EXPECT_EQ(d.sequence_video_errors[0], 135u);
  EXPECT_EQ(d.sequence_video_errors[1], 135u);
  EXPECT_EQ(d.clogged_head, 0u);
  EXPECT_EQ(d.sequence_audio_errors[7], 1u);
  EXPECT_EQ(FrameOf(tape.get(), 3).blocks.audio_error_blocks[7], 1u);
}

// The wider kinds as ffmpeg makes them (eight frames, timecode from 00:00:00:00): the timecode
// runs, on 720-line pictures two frames to a label; a jump in it starts a recording.
TEST(TapeReadTest, FamilyTimecodeRunsAndItsJumpStartsARecording) {
  struct Case {
    const char* file;
    bool is625;
    uint32_t frameBytes, channels, perLabel;
  };
  const Case cases[] = {
      {"dv50_525_cut.dv", false, 240000, 2, 1},
      {"dv100_1080_60_cut.dv", false, 480000, 4, 1},
      {"dv100_720_60_cut.dv", false, 240000, 2, 2},
      {"dv100_720_50_pan.dv", true, 288000, 2, 2},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes = testpaths::ReadAll(testpaths::TestData(k.file));
    ASSERT_EQ(bytes.size(), 8u * k.frameBytes) << k.file;
    {
      const Handle dv = Open(testpaths::TestData(k.file));
      const tavdv_tape_summary s = SummaryOf(ReadAll(dv.get()).get());
      EXPECT_EQ(s.timecode, TAVDV_TIMECODE_RUNNING) << k.file;
      EXPECT_EQ(s.frames_frozen_timecode, 0) << k.file;
      EXPECT_EQ(s.recordings, 1u) << k.file;
    }
    // Frames 4 to 7 labelled 100 labels on, in every DIF channel.
    for (uint32_t f = 4; f < 8; ++f) {
      const dvfixture::Timecode tc = dvfixture::TimecodeAfter(100 + f / k.perLabel, k.is625, false);
      for (uint32_t c = 0; c < k.channels; ++c) {
        dvfixture::WriteTimecode(bytes.data() + f * k.frameBytes + c * (k.frameBytes / k.channels),
                                 k.is625, tc);
      }
    }
    const std::string jumped = testpaths::Scratch(std::string("jumped_") + k.file);
    testpaths::WriteAll(jumped, bytes);
    const Handle dv = Open(jumped);
    const TapePtr tape = ReadAll(dv.get());
    EXPECT_EQ(SummaryOf(tape.get()).recordings, 2u) << k.file;
    EXPECT_EQ(FrameOf(tape.get(), 4).break_reasons, TAVDV_BREAK_TIMECODE) << k.file;
    // No audio in these clips: only the timecode's flags count.
    const uint32_t timecodeFlags =
        TAVDV_TAPE_TIMECODE_REPEATED | TAVDV_TAPE_TIMECODE_NONCONSECUTIVE;
    for (int64_t n : {1, 3, 5, 7}) {
      EXPECT_EQ(FrameOf(tape.get(), n).flags & timecodeFlags, 0u) << k.file << ", frame " << n;
    }
  }
}

TEST(TapeReadTest, RealSamplesFrozenOrAbsentTimecodeMakesNoRecording) {
  struct Case {
    const char* file;
    uint32_t state;
    uint32_t recordings;
  };
  const Case cases[] = {
      {"jj_dv-toolbox_sony_good_quality.dv", TAVDV_TIMECODE_RUNNING, 1},
      {"jj_video-tools_sony_drop_frame.dv", TAVDV_TIMECODE_ABSENT, 1},
      {"mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", TAVDV_TIMECODE_ABSENT, 1},
      // Read frame by frame at each system's size: the recording at frame 5 runs to the end
      // (its later frames, every third or fourth of their timecode, continue nothing).
      {"qtavplayer_1.dv", TAVDV_TIMECODE_PARTLY, 2},
  };
  for (const Case& k : cases) {
    const Handle dv = Open(testpaths::Sample(k.file));
    const tavdv_tape_summary s = SummaryOf(ReadAll(dv.get()).get());
    EXPECT_EQ(s.timecode, k.state) << k.file;
    EXPECT_EQ(s.recordings, k.recordings) << k.file;
  }
}

struct StopAt {
  uint32_t calls = 0;
  uint32_t last = 0;
  uint32_t stopAfter;
};

int CountAndStop(void* context, uint32_t progress) {
  auto* s = static_cast<StopAt*>(context);
  EXPECT_GE(progress, s->last);
  s->last = progress;
  return ++s->calls > s->stopAfter ? 1 : 0;
}

TEST(TapeReadTest, ProgressRunsToFullAndAStopEndsTheRead) {
  Capture c;
  c.Append(1100, 0, When(2024, 7, 8, 19, 55));  // read in parts
  const Handle dv = Open(c.Save("progress.dv"));
  tavdv_tape* tape = nullptr;
  StopAt run = {0, 0, 1000};
  ASSERT_EQ(tavdv_read_tape(dv.get(), 0, 1099, CountAndStop, &run, &tape), TAVDV_OK);
  EXPECT_EQ(run.last, TAVDV_PROGRESS_FULL);
  EXPECT_EQ(tavdv_tape_frame_count(tape), 1100);
  EXPECT_EQ(FrameOf(tape, 1099).frame, 1099);
  tavdv_free_tape(tape);

  StopAt stop = {0, 0, 1};
  tape = reinterpret_cast<tavdv_tape*>(&stop);
  EXPECT_EQ(tavdv_read_tape(dv.get(), 0, 1099, CountAndStop, &stop, &tape), TAVDV_E_STOPPED);
  EXPECT_EQ(tape, nullptr);
}

TEST(TapeReadTest, RefusesRangesOutsideTheFileAndNullArguments) {
  const Handle dv = Open(testpaths::TestData("ntsc_48k.dv"));  // 30 frames
  tavdv_tape* tape = nullptr;
  EXPECT_EQ(tavdv_read_tape(dv.get(), 0, 30, nullptr, nullptr, &tape), TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_tape(dv.get(), -1, 3, nullptr, nullptr, &tape), TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_tape(dv.get(), 5, 4, nullptr, nullptr, &tape), TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_tape(nullptr, 0, 1, nullptr, nullptr, &tape), TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_tape(dv.get(), 0, 1, nullptr, nullptr, nullptr), TAVDV_E_INVALID_ARGUMENT);
  tavdv_frame_metadata meta;
  tavdv_frame_blocks blocks;
  const uint8_t byte = 0;
  EXPECT_EQ(tavdv_read_frame_blocks(nullptr, 120000, &meta, &blocks),
            TAVDV_METADATA_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_frame_blocks(&byte, 120000, &meta, nullptr),
            TAVDV_METADATA_E_INVALID_ARGUMENT);
  EXPECT_EQ(tavdv_read_frame_blocks(&byte, 1, &meta, &blocks), TAVDV_METADATA_E_SHORT_FRAME);
  ASSERT_EQ(tavdv_read_tape(dv.get(), 28, 29, nullptr, nullptr, &tape), TAVDV_OK);
  const TapePtr owned(tape);
  tavdv_tape_frame f;
  EXPECT_EQ(tavdv_tape_get_frame(tape, 2, &f), TAVDV_E_INVALID_ARGUMENT);
  EXPECT_EQ(FrameOf(tape, 1).frame, 29);
  size_t count = 0;
  EXPECT_EQ(tavdv_tape_recordings(tape, nullptr, 0, &count), TAVDV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 1u);
  tavdv_recording r;
  ASSERT_EQ(tavdv_tape_recordings(tape, &r, 1, &count), TAVDV_OK);
  EXPECT_EQ(r.first_frame, 28);
  EXPECT_EQ(r.last_frame, 29);
}

TEST(TapeReadTest, TimecodeAndDateText) {
  char text[32];
  tavdv_timecode tc = {1, 1, 1, 1, 2, 3, 4, 0};
  ASSERT_EQ(tavdv_format_timecode(&tc, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "01:02:03;04");
  EXPECT_EQ(tavdv_format_timecode(&tc, text, 11), TAVDV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(tavdv_timecode_frames(&tc, 0), (62 * 60 + 3) * 30 + 4 - 2 * (62 - 6));
  tc.plausible = 0;
  ASSERT_EQ(tavdv_format_timecode(&tc, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(tavdv_timecode_frames(&tc, 0), -1);

  tavdv_datetime when = {};
  when.date_source = TAVDV_FROM_VAUX;
  when.year = 1999;
  when.month = 12;
  when.day = 31;
  ASSERT_EQ(tavdv_format_datetime(&when, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "1999-12-31");
  when.time_source = TAVDV_FROM_SUBCODE;
  when.hours = 23;
  when.minutes = 59;
  when.seconds = 58;
  ASSERT_EQ(tavdv_format_datetime(&when, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "1999-12-31 23:59:58");

  ASSERT_EQ(tavdv_frame_timecode(17982, 30000, 1001, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "00:10:00;00");
  ASSERT_EQ(tavdv_frame_timecode(1800, 30000, 1001, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "00:01:00;02");
  ASSERT_EQ(tavdv_frame_timecode(90000, 25, 1, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "01:00:00:00");
  // 59.94 frames/s drops four labels a minute: an hour of frames is an hour of labels.
  ASSERT_EQ(tavdv_frame_timecode(215784, 60000, 1001, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "01:00:00;00");
  ASSERT_EQ(tavdv_frame_timecode(3600, 60000, 1001, text, sizeof text), TAVDV_OK);
  EXPECT_STREQ(text, "00:01:00;04");
}

}  // namespace
