// tavdv audio: the WAV header, the length and the samples against the library's audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tavdv/tavdv.h>
#include "tests/support/dv_fixture_writer.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/recorded_audio_material.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::LibraryDecoder;
using tooltest::ReadWav;
using tooltest::RunTool;

void ExpectCanonicalHeader(const tooltest::Wav& wav, uint16_t channels, uint32_t rate,
                           const std::string& context) {
  ASSERT_TRUE(wav.ok) << context << ": " << wav.problem;
  EXPECT_EQ(wav.format, 1) << context;
  EXPECT_EQ(wav.channels, channels) << context;
  EXPECT_EQ(wav.sampleRate, rate) << context;
  EXPECT_EQ(wav.bitsPerSample, 16) << context;
  EXPECT_EQ(wav.blockAlign, channels * 2) << context;
  EXPECT_EQ(wav.byteRate, rate * channels * 2) << context;
  EXPECT_EQ(wav.dataSize, wav.data.size()) << context;
  EXPECT_EQ(wav.riffSize, 36 + wav.dataSize) << context;
  EXPECT_EQ(wav.fileSize, 44 + wav.data.size()) << context;
}

struct AudioCase {
  const char* file;
  std::vector<std::string> options;
  uint32_t channels;
  int64_t start;
  int64_t count;  // -1: the whole stream
};

TEST(ToolAudioTest, WavHoldsTheLibrarysSamples) {
  const std::vector<AudioCase> cases = {
      {"ntsc_48k.dv", {}, 2, 0, -1},
      {"pal_48k.dv", {}, 2, 0, -1},
      {"ntsc_48k.dv", {"--channels", "1"}, 1, 0, -1},
      {"pal_48k.dv", {"--start", "1919", "--count", "5000"}, 2, 1919, 5000},
      {"ntsc_48k.dv", {"--start", "40000", "--count", "1", "--channels", "1"}, 1, 40000, 1},
  };
  for (const AudioCase& c : cases) {
    const std::string path = testpaths::TestData(c.file);
    const std::string out = testpaths::Scratch("audio_case.wav");
    std::vector<std::string> args = {"audio", path, "-o", out, "-y"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunTool(args);
    std::string context = c.file;
    for (const std::string& o : c.options) context += " " + o;
    ASSERT_EQ(run.exitCode, 0) << context << "\n" << run.err;
    EXPECT_EQ(run.err, "") << context;

    LibraryDecoder library(path);
    ASSERT_TRUE(library.Ok());
    const TAV_AUDIO_STREAM_INFO* stream = library.Info().audioStreams[0];
    const int64_t count = c.count >= 0 ? c.count : stream->totalSamples - c.start;
    uint32_t rc = 0;
    const std::vector<uint8_t> expected =
        library.Audio(c.start, static_cast<uint32_t>(count), c.channels, 0, &rc);
    const tooltest::Wav wav = ReadWav(out);
    ExpectCanonicalHeader(wav, static_cast<uint16_t>(c.channels), stream->sampleRate, context);
    if (rc == TAV_E_AUDIO_RANGE && c.channels != stream->channels) {
      // Converted output fills the whole request; the tool keeps what the file had.
      ASSERT_LE(wav.data.size(), expected.size()) << context;
      EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), expected.begin())) << context;
      EXPECT_GT(wav.data.size(), expected.size() * 99 / 100) << context;
    } else {
      EXPECT_TRUE(rc == TAV_OK || rc == TAV_E_AUDIO_RANGE) << std::hex << rc;
      EXPECT_EQ(wav.data.size(), expected.size()) << context;
      EXPECT_TRUE(wav.data == expected) << context;
    }
  }
}

TEST(ToolAudioTest, FrameModeLaysTheFramesAudioEndToEnd) {
  // On a clean file the audio of frame after frame is the stream itself.
  const std::string path = testpaths::TestData("ntsc_48k.dv");
  const std::string whole = testpaths::Scratch("audio_whole.wav");
  const std::string frames = testpaths::Scratch("audio_frames.wav");
  const auto first = RunTool({"audio", path, "-o", whole});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const auto run = RunTool({"audio", path, "-o", frames, "--frame-mode"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const tooltest::Wav a = ReadWav(whole);
  const tooltest::Wav b = ReadWav(frames);
  ExpectCanonicalHeader(b, 2, 48000, "frame mode");
  EXPECT_EQ(b.data.size(), a.data.size());
  EXPECT_TRUE(a.data == b.data);

  // From the frame holding sample 16016 (frame 10 at 29.97), for at least 3000 samples: the
  // whole frames 10 and 11.
  const std::string part = testpaths::Scratch("audio_frames_part.wav");
  ASSERT_EQ(
      RunTool({"audio", path, "-o", part, "--frame-mode", "--start", "16020", "--count", "3000"})
          .exitCode,
      0);
  const tooltest::Wav p = ReadWav(part);
  ASSERT_TRUE(p.ok);
  const size_t from = 16016 * 4;
  ASSERT_GT(p.data.size(), 3000u * 4);
  ASSERT_LT(p.data.size(), 3300u * 4);
  ASSERT_LE(from + p.data.size(), a.data.size());
  EXPECT_TRUE(std::equal(p.data.begin(), p.data.end(), a.data.begin() + from));
}

TEST(ToolAudioTest, WholeStreamEndsWithTheRealSamplesAndNamesEverySilencedFrame) {
  // 15 frames: the record's nominal total (15 x 1602) runs past the samples the frames hold,
  // so the last request of a whole-stream export used to end in a range error that hid the
  // silence of frame 13, which carries no audio packs.
  std::vector<uint8_t> clip = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  ASSERT_GE(clip.size(), 15u * 120000);
  clip.resize(15u * 120000);
  dvfixture::RemoveAudioPacks(clip.data() + 13 * 120000, false);
  const std::string path = testpaths::Scratch("fifteen_frames.dv");
  testpaths::WriteAll(path, clip);

  LibraryDecoder library(path);
  ASSERT_TRUE(library.Ok());
  const int64_t nominal = library.Info().audioStreams[0]->totalSamples;
  uint32_t rc = 0;
  const std::vector<uint8_t> everything =
      library.Audio(0, static_cast<uint32_t>(nominal), 2, 0, &rc);
  ASSERT_EQ(rc, TAV_E_AUDIO_RANGE);
  const int64_t real = static_cast<int64_t>(everything.size() / 4);
  ASSERT_LT(real + 1, nominal);

  const std::string out = testpaths::Scratch("fifteen_frames.wav");
  const auto run = RunTool({"audio", path, "-o", out});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("warning: 1 frame had no usable audio and became silence "
                         "(TAV_W_AUDIO_SILENCE 0x1000f)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("warning: silent frames: 13 (00:00:00;13)"), std::string::npos) << run.err;
  const tooltest::Wav wav = ReadWav(out);
  ExpectCanonicalHeader(wav, 2, 48000, "whole stream");
  EXPECT_TRUE(wav.data == everything) << wav.data.size() << " bytes, not " << everything.size();

  // A start past the real samples, though inside the nominal count: no range, no WAV.
  const std::string none = testpaths::Scratch("no_samples.wav");
  const auto past = RunTool({"audio", path, "-o", none, "--start", std::to_string(real + 1)});
  EXPECT_EQ(past.exitCode, 1) << past.err;
  EXPECT_NE(past.err.find("is outside the stream: it holds " + std::to_string(real) + " samples"),
            std::string::npos)
      << past.err;
  EXPECT_FALSE(testpaths::Exists(none));
}

TEST(ToolAudioTest, DashIsStandardOutputEvenThroughAPipe) {
  // The tool's standard output is a pipe here: the WAV header must be right without
  // rewinding. Sample-accurate output knows its length beforehand, frame mode at the end.
  const std::string path = testpaths::TestData("ntsc_48k.dv");
  const std::string reference = testpaths::Scratch("dash_reference.wav");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--frame-mode"},
        std::vector<std::string>{"--start", "1000", "--count", "5000", "--channels", "1"}}) {
    std::vector<std::string> toFile = {"audio", path, "-o", reference, "-y"};
    std::vector<std::string> toPipe = {"audio", path, "-o", "-"};
    toFile.insert(toFile.end(), options.begin(), options.end());
    toPipe.insert(toPipe.end(), options.begin(), options.end());
    ASSERT_EQ(RunTool(toFile).exitCode, 0);
    const auto piped = RunTool(toPipe);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_FALSE(testpaths::Exists("-"));
    const std::string copy = testpaths::Scratch("dash_output.wav");
    testpaths::WriteAll(copy, std::vector<uint8_t>(piped.out.begin(), piped.out.end()));
    const tooltest::Wav wav = ReadWav(copy);
    const tooltest::Wav expected = ReadWav(reference);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataSize, expected.dataSize);
    EXPECT_TRUE(wav.data == expected.data);
    // The summary went to standard error, out of the WAV's way.
    EXPECT_NE(piped.err.find("-> standard output:"), std::string::npos) << piped.err;
  }
}

// The stream's sample positions as the library serves them.
int64_t ServedSamples(const std::string& path) {
  tavdv_decoder* dv = nullptr;
  if (tavdv_open(&dv, path.c_str(), nullptr) != TAVDV_OK) return -1;
  tavdv_stream_info info;
  tavdv_get_stream_info(dv, &info);
  tavdv_close(dv);
  return info.audio_stream_count > 0 ? info.audio[0].total_samples : -1;
}

TEST(ToolAudioTest, ExactIsFfmpegsPcmAndTheDefaultTheFrameClocksLength) {
  // A capture of six recordings: each restarts the 1600/1602 pattern, so the recorded samples
  // and the frame clock's positions differ by a few.
  const std::string path = testpaths::TestData("recordings_48k.dv");
  const std::string exact = testpaths::Scratch("recordings_exact.wav");
  const auto run = RunTool({"audio", path, "-o", exact, "--exact"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const tooltest::Wav wav = ReadWav(exact);
  ExpectCanonicalHeader(wav, 2, 48000, "exact");
  EXPECT_TRUE(wav.data == ffref::DecodeAudio(path)) << wav.data.size() << " bytes";

  const std::string synced = testpaths::Scratch("recordings_sync.wav");
  ASSERT_EQ(RunTool({"audio", path, "-o", synced}).exitCode, 0);
  const tooltest::Wav clock = ReadWav(synced);
  ExpectCanonicalHeader(clock, 2, 48000, "frame clock");
  EXPECT_EQ(static_cast<int64_t>(clock.data.size()), ServedSamples(path) * 4);
  EXPECT_NE(clock.data.size(), wav.data.size());
  // Nothing inserted where a recording's pattern broke: no instant of silence in the tones
  // (a 440 Hz and a 620 Hz tone are never both zero twice in a row).
  std::vector<int16_t> samples(clock.data.size() / 2);
  std::memcpy(samples.data(), clock.data.data(), samples.size() * 2);
  for (size_t k = 0; k + 3 < samples.size(); k += 2) {
    ASSERT_FALSE(samples[k] == 0 && samples[k + 1] == 0 && samples[k + 2] == 0 &&
                 samples[k + 3] == 0)
        << "silence inserted at sample " << k / 2;
  }

  // A range in exact positions, in one channel; a stream no frame records.
  const std::string part = testpaths::Scratch("recordings_part.wav");
  ASSERT_EQ(RunTool({"audio", path, "-o", part, "--exact", "--start", "20000", "--count", "100",
                     "--channels", "1"})
                .exitCode,
            0);
  EXPECT_EQ(ReadWav(part).data.size(), 200u);
  const auto none = RunTool({"audio", path, "-o", part, "-y", "--exact", "--stream", "1"});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("--stream 1: no frame of the file records it"), std::string::npos)
      << none.err;
  const auto both = RunTool({"audio", path, "-o", part, "-y", "--exact", "--frame-mode"});
  EXPECT_EQ(both.exitCode, 1) << both.err;
}

TEST(ToolAudioTest, ExactAcrossAChangeOfRateNamesTheSegments) {
  const recorded::Made made = recorded::MakeFile(
      "tool_48_to_32.dv", false,
      {{30, recorded::Format(48000, 16, 1, true)}, {30, recorded::Format(32000, 12, 1, true)}});
  const std::string out = testpaths::Scratch("tool_48_to_32.wav");
  const auto run = RunTool({"audio", made.path, "-o", out, "--exact"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("frames 30-59: 32000 Hz, --start 48048 --count 32032"), std::string::npos)
      << run.err;
  EXPECT_FALSE(testpaths::Exists(out));
  // One segment's samples, as recorded.
  ASSERT_EQ(RunTool({"audio", made.path, "-o", out, "--exact", "--start", "48048"}).exitCode, 0);
  const tooltest::Wav wav = ReadWav(out);
  ExpectCanonicalHeader(wav, 2, 32000, "32 kHz segment");
  ASSERT_EQ(wav.data.size(), 32032u * 4);
  EXPECT_EQ(std::memcmp(wav.data.data(), made.streams[0].data() + 2 * 48048, wav.data.size()), 0);
  // The default export: the frame clock's length, at the first segment's rate.
  ASSERT_EQ(RunTool({"audio", made.path, "-o", out, "-y"}).exitCode, 0);
  const tooltest::Wav clock = ReadWav(out);
  ExpectCanonicalHeader(clock, 2, 48000, "frame clock");
  EXPECT_EQ(clock.data.size(), 2u * 48048 * 4);
}

TEST(ToolAudioTest, APairOnlyALaterSegmentRecordsIsTheNextStream) {
  const recorded::Made made = recorded::MakeFile(
      "tool_later_pair.dv", false,
      {{30, recorded::Format(48000, 16, 1, true)}, {30, recorded::Format(32000, 12, 2, true)}});
  const std::string out = testpaths::Scratch("tool_later_pair.wav");
  const auto run = RunTool({"audio", made.path, "-o", out, "--stream", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const tooltest::Wav wav = ReadWav(out);
  ExpectCanonicalHeader(wav, 2, 48000, "later pair");
  EXPECT_EQ(wav.data.size(), 2u * 48048 * 4);
  // Silence over the first segment, the pair's tone over the second.
  EXPECT_TRUE(std::all_of(wav.data.begin(), wav.data.begin() + 48048 * 4,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(
      std::all_of(wav.data.begin() + 48048 * 4, wav.data.end(), [](uint8_t b) { return b == 0; }));
  const auto exact = RunTool({"audio", made.path, "-o", out, "-y", "--exact", "--stream", "1"});
  ASSERT_EQ(exact.exitCode, 0) << exact.err;
  EXPECT_EQ(ReadWav(out).data.size(), 32032u * 4);
  EXPECT_EQ(RunTool({"audio", testpaths::TestData("ntsc_48k.dv"), "-o", out, "-y", "--stream", "1"})
                .exitCode,
            1);
}

}  // namespace

namespace {

uint32_t Le32At(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

TEST(ToolAudioTest, FrameModeIntoAPipeIsStreamedInFlatMemory) {
  // Ten frames of a clip, then 3000 frames of a hole (a sparse file): frame mode writes their
  // nominal length as silence, 19 MB of WAV data that must pass through, not pile up.
  constexpr size_t kFrame = 120000;
  std::vector<uint8_t> clip = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  clip.resize(10 * kFrame);
  const std::string small = testpaths::Scratch("stream_small.dv");
  const std::string large = testpaths::Scratch("stream_sparse.dv");
  testpaths::WriteAll(small, clip);
  testpaths::WriteAll(large, clip);
  std::filesystem::resize_file(large, 3010 * kFrame);

  const auto base = tooltest::RunToolIntoPipe({"audio", small, "-o", "-", "--frame-mode"});
  const auto piped = tooltest::RunToolIntoPipe({"audio", large, "-o", "-", "--frame-mode"});
  ASSERT_EQ(base.exitCode, 0) << base.err;
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  ASSERT_GE(piped.out.size(), 44u);
  // The length is known only at the end: the streaming header, then every sample.
  EXPECT_EQ(piped.out.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(Le32At(piped.out, 4), 0xFFFFFFFFu);
  EXPECT_EQ(piped.out.compare(36, 4, "data"), 0);
  EXPECT_EQ(Le32At(piped.out, 40), 0xFFFFFFFFu);
  const std::string file = testpaths::Scratch("stream_sparse.wav");
  ASSERT_EQ(RunTool({"audio", large, "-o", file, "--frame-mode"}).exitCode, 0);
  const tooltest::Wav wav = ReadWav(file);
  ASSERT_TRUE(wav.ok) << wav.problem;
  EXPECT_GT(wav.data.size(), 18u << 20);
  EXPECT_EQ(piped.out.size(), 44 + wav.data.size());
  EXPECT_TRUE(
      piped.out.compare(44, std::string::npos, std::string(wav.data.begin(), wav.data.end())) == 0);
  // Memory, not time: the peak stays that of the ten-frame file, far below the data.
  EXPECT_LT(piped.maxRssKb - base.maxRssKb, 6 * 1024)
      << "peak " << piped.maxRssKb << " kB against " << base.maxRssKb << " kB";
}

}  // namespace
