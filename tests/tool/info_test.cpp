// tavdv info against the known properties of the test clips and against the library.
#include <gtest/gtest.h>

#include <string>

#include <tavdv/tavdv.h>
#include "tests/support/recorded_audio_material.h"
#include "tests/support/test_paths.h"
#include "tool_support.h"

namespace {

using tooltest::JsonIntegers;
using tooltest::RunTool;

struct KnownClip {
  const char* name;
  const char* system;
  const char* rate;  // "frameRate" JSON
  const char* aspect;
  int64_t frames;
  uint32_t height;
  uint32_t audioStreams;
  bool realSample = false;  // one of the camcorder samples beside the repository
  int64_t megabits = 25;
  int64_t width = 720;
  int64_t displayWidth = 720;
  int64_t exactBitRate = 0;  // 0: that of 25 Mb/s frames of the system times megabits / 25
};

// What make_test_dv.sh puts into each clip.
const KnownClip kClips[] = {
    {"ntsc_48k.dv", "525/60", "{\"num\": 30000, \"den\": 1001}", "4:3", 30, 480, 1},
    {"pal_48k.dv", "625/50", "{\"num\": 25, \"den\": 1}", "4:3", 25, 576, 1},
    {"ntsc_wide.dv", "525/60", "{\"num\": 30000, \"den\": 1001}", "16:9", 5, 480, 1},
    {"pal_wide.dv", "625/50", "{\"num\": 25, \"den\": 1}", "16:9", 5, 576, 1},
    {"ntsc_silent.dv", "525/60", "{\"num\": 30000, \"den\": 1001}", "4:3", 6, 480, 0},
    // Sony Digital8 recording: 32 kHz 12-bit audio (see SOURCES.md of the samples).
    {"jj_dv-toolbox_sony_good_quality.dv", "525/60", "{\"num\": 30000, \"den\": 1001}", "4:3", 5,
     480, 1, true},
    // 50 Mb/s 4:2:2: a stream per DIF channel's pair.
    {"dv50_625_audio.dv", "625/50", "{\"num\": 25, \"den\": 1}", "16:9", 6, 576, 2, false, 50},
    // 100 Mb/s 1080-line: stored 1280 wide, shown 1920; four DIF channels, a pair in each.
    {"dv100_1080_60.dv", "1080/60i", "{\"num\": 30000, \"den\": 1001}", "16:9", 2, 1080, 4, false,
     100, 1280, 1920, 115084915},
    // 100 Mb/s 720-line: stored 960 wide, shown 1280; two DIF channels, progressive, no audio.
    {"dv100_720p50.dv", "720p/50", "{\"num\": 50, \"den\": 1}", "16:9", 2, 720, 0, false, 100, 960,
     1280, 115200000},
};

TEST(ToolInfoTest, JsonMatchesKnownClipsAndTheLibrary) {
  for (const KnownClip& clip : kClips) {
    const std::string path =
        clip.realSample ? testpaths::Sample(clip.name) : testpaths::TestData(clip.name);
    const auto run = RunTool({"info", path, "--json"});
    ASSERT_EQ(run.exitCode, 0) << clip.name << "\n" << run.err;
    const std::string& json = run.out;
    EXPECT_NE(json.find(std::string("\"system\": \"") + clip.system + "\""), std::string::npos)
        << clip.name << "\n"
        << json;
    // The file's stretch of frames names the same system.
    EXPECT_NE(json.find(std::string("\"system\": \"") + clip.system + "\", \"bytesPerFrame\""),
              std::string::npos)
        << clip.name;
    EXPECT_NE(json.find(std::string("\"frameRate\": ") + clip.rate), std::string::npos)
        << clip.name;
    EXPECT_NE(json.find(std::string("\"aspect\": \"") + clip.aspect + "\""), std::string::npos)
        << clip.name;
    EXPECT_EQ(JsonIntegers(json, "frames"), std::vector<int64_t>{clip.frames}) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "width"), std::vector<int64_t>{clip.width}) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "displayWidth"), std::vector<int64_t>{clip.displayWidth})
        << clip.name;
    EXPECT_EQ(JsonIntegers(json, "height"), std::vector<int64_t>{clip.height}) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "trailingBytes"), std::vector<int64_t>{0}) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "megabits"), std::vector<int64_t>{clip.megabits}) << clip.name;

    tooltest::LibraryDecoder library(path);
    ASSERT_TRUE(library.Ok()) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "durationMs"), std::vector<int64_t>{library.Info().durationMs})
        << clip.name;
    // The rate from the exact duration, and beside it the record's figure.
    const int64_t exact =
        clip.exactBitRate != 0
            ? clip.exactBitRate
            : (std::string(clip.system) == "525/60" ? 28771229 : 28800000) * clip.megabits / 25;
    EXPECT_EQ(JsonIntegers(json, "bitRate"), std::vector<int64_t>{exact}) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "recordBitRate"), std::vector<int64_t>{library.Info().bitRate})
        << clip.name;
    EXPECT_EQ(JsonIntegers(json, "videoBitRate"), std::vector<int64_t>{library.Video().bitRate})
        << clip.name;
    std::vector<int64_t> rates, channels, totals, bits;
    for (const TAV_AUDIO_STREAM_INFO* a : library.Info().audioStreams) {
      bits.push_back(a->audioAttr1);
      rates.push_back(a->sampleRate);
      channels.push_back(a->channels);
    }
    // The positions the library serves (the C++ record's count is nominal).
    tavdv_decoder* dv = nullptr;
    ASSERT_EQ(tavdv_open(&dv, path.c_str(), nullptr), TAVDV_OK) << clip.name;
    tavdv_stream_info served;
    tavdv_get_stream_info(dv, &served);
    tavdv_close(dv);
    for (uint32_t i = 0; i < served.audio_stream_count; ++i) {
      totals.push_back(served.audio[i].total_samples);
    }
    EXPECT_EQ(rates.size(), clip.audioStreams) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "sampleRate"), rates) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "channels"), channels) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "totalSamples"), totals) << clip.name;
    EXPECT_EQ(JsonIntegers(json, "bits"), bits) << clip.name;
    if (clip.realSample) {
      EXPECT_EQ(rates, std::vector<int64_t>{32000}) << clip.name;
      EXPECT_EQ(bits, std::vector<int64_t>{12}) << clip.name;
    }
  }
}

TEST(ToolInfoTest, ListsTheAudioSegmentsOfAFileWhoseModeChanges) {
  const recorded::Made made = recorded::MakeFile(
      "info_segments.dv", false,
      {{30, recorded::Format(48000, 16, 1, true)}, {40, recorded::Format(32000, 12, 2, false)}});
  const auto text = RunTool({"info", made.path});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  for (const char* expected :
       {"audio segments: 2 (the audio mode changes)",
        "  frames 0-29: 48000 Hz, 2 channels (1 "
        "stream), 16-bit, locked",
        "  frames 30-69: 32000 Hz, 4 channels (2 streams), 12-bit non-linear (delivered as "
        "16-bit), unlocked",
        "112112 samples (90757 recorded)"}) {
    EXPECT_NE(text.out.find(expected), std::string::npos) << expected << "\n" << text.out;
  }
  const auto json = RunTool({"info", made.path, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(JsonIntegers(json.out, "startFrame"), (std::vector<int64_t>{0, 30})) << json.out;
  EXPECT_EQ(JsonIntegers(json.out, "endFrame"), (std::vector<int64_t>{29, 69}));
  EXPECT_EQ(JsonIntegers(json.out, "streams"), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(JsonIntegers(json.out, "recordedSamples"), std::vector<int64_t>{90757});
}

TEST(ToolInfoTest, TextReportsSystemPictureAudioAndTrailingBytes) {
  const auto run = RunTool({"info", testpaths::TestData("ntsc_48k.dv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* expected :
       {"525/60 (NTSC), 120000-byte frames", "30000/1001 (29.97 frames/s)", "720x480, 4:3",
        "frames:        30", "1001 ms", "28800000 b/s video, 28771229 b/s overall",
        "48000 Hz, 2 channels", "trailing:      none"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
  EXPECT_EQ(run.err, "");
}

TEST(ToolInfoTest, TextNamesFiftyMegabitFrames) {
  const auto run = RunTool({"info", testpaths::TestData("dv50_525_audio.dv")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* expected : {"525/60 (NTSC), 50 Mb/s, 240000-byte frames", "720x480, 4:3, 4:2:2",
                               "57600000 b/s video", "audio 0:", "audio 1:"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
}

TEST(ToolInfoTest, CountsBytesBeyondTheLastWholeFrame) {
  std::vector<uint8_t> bytes = testpaths::ReadAll(testpaths::TestData("pal_48k.dv"));
  bytes.resize(10 * 144000 + 50000);
  const std::string path = testpaths::Scratch("info_trailing.dv");
  testpaths::WriteAll(path, bytes);
  const auto json = RunTool({"info", path, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(JsonIntegers(json.out, "frames"), std::vector<int64_t>{10});
  EXPECT_EQ(JsonIntegers(json.out, "trailingBytes"), std::vector<int64_t>{50000});
  EXPECT_EQ(JsonIntegers(json.out, "fileSize"), std::vector<int64_t>{10 * 144000 + 50000});
  const auto text = RunTool({"info", path});
  EXPECT_NE(text.out.find("50000 bytes beyond 10 whole frames"), std::string::npos) << text.out;
}

TEST(ToolInfoTest, PulldownReportsFilmFramesOn525AndNoneOn625) {
  for (const uint32_t pattern : {16u, 18u}) {
    const std::string path =
        testpaths::TestData(pattern == 16 ? "film24_phase0.dv" : "film24_phase2.dv");
    tooltest::LibraryDecoder library(path, pattern);
    ASSERT_TRUE(library.Ok()) << path;
    ASSERT_EQ(library.Video().frameRateNum, 24000u);
    const auto run = RunTool({"info", path, "--json", "--pulldown", std::to_string(pattern)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(JsonIntegers(run.out, "filmFrames"), std::vector<int64_t>{library.Video().frameCount})
        << "pattern=" << pattern;
    // The file's own frames stay the whole frames in it.
    EXPECT_EQ(JsonIntegers(run.out, "frames"),
              std::vector<int64_t>{static_cast<int64_t>(testpaths::ReadAll(path).size() / 120000)});
  }
  const auto pal =
      RunTool({"info", testpaths::TestData("pal_48k.dv"), "--json", "--pulldown", "16"});
  ASSERT_EQ(pal.exitCode, 0) << pal.err;
  EXPECT_NE(pal.out.find("\"filmFrames\": null"), std::string::npos) << pal.out;
  EXPECT_EQ(JsonIntegers(pal.out, "frames"), std::vector<int64_t>{25});
}

}  // namespace
