// DV as it comes: inside AVI (type 1 and 2, OpenDML past 4 GB), QuickTime and Matroska,
// raw captures that begin with other bytes or part of a frame, and a file that changes
// system. Each must serve the very frames, stream information, pictures and audio of the raw
// file, and a damaged container must be refused with a clear code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "interface/tav_frame_source.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "tests/support/avi_writer.h"
#include "tests/support/test_paths.h"

namespace {

// A decoder created and probed on path; code is the first failure.
struct Opened {
  explicit Opened(const std::string& path) {
    TAV_OPEN_MODE mode = {};
    code = TavCreateRawDvDecode(&dec, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                                TAV_REPEAT_PATTERN_NONE);
    if (code == TAV_OK) code = dec->GetStreamInfo(&info);
    if (code == TAV_OK) code = TavGetSourceInfo(dec, &source);
  }
  ~Opened() {
    if (info != nullptr) dec->ReleaseStreamInfo(info);
    if (dec != nullptr) dec->Release();
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

  std::vector<uint8_t> Raw(int64_t n) {
    std::vector<uint8_t> frame(TAV_SOURCE_LARGEST_FRAME);
    uint32_t bytes = 0;
    if (TavReadSourceFrame(dec, n, frame.data(), TAV_SOURCE_LARGEST_FRAME, &bytes) != TAV_OK) {
      return {};
    }
    frame.resize(bytes);
    return frame;
  }
  std::vector<uint8_t> Picture(int64_t n) {
    std::vector<uint8_t> picture(tav::PictureSize(TAV_PIXEL_BGR24, *info->videoStreams[0]));
    uint32_t size = static_cast<uint32_t>(picture.size()), format = TAV_PIXEL_BGR24, flags = 0;
    if (dec->GetVideoFrame(n, picture.data(), &size, &format, &flags) != TAV_OK) return {};
    return picture;
  }
  std::vector<uint8_t> Audio(int64_t start, uint32_t samples) {
    std::vector<uint8_t> pcm(samples * 4u);
    uint32_t bytes = static_cast<uint32_t>(pcm.size());
    if (dec->GetAudio(start, samples, pcm.data(), &bytes, 2, 0, true) != TAV_OK) return {};
    return pcm;
  }

  CTavRawDvDecode* dec = nullptr;
  TAV_STREAM_INFO* info = nullptr;
  TAV_SOURCE_INFO source = {};
  uint32_t code = 0;
};

std::vector<std::vector<uint8_t>> FramesOf(const std::string& rawPath, uint32_t frameSize) {
  const std::vector<uint8_t> bytes = testpaths::ReadAll(rawPath);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frameSize <= bytes.size(); at += frameSize) {
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + frameSize));
  }
  return frames;
}

// Every field of the records (a byte comparison would read their padding too).
auto Fields(const TAV_VIDEO_STREAM_INFO& v) {
  return std::make_tuple(v.id, v.durationMs, v.videoAttr1, v.videoAttr2, v.bitRate, v.frameRateNum,
                         v.frameRateDen, v.is625, v.frameCount, v.imageHeight, v.imageWidth,
                         v.reservedFlag);
}
auto Fields(const TAV_AUDIO_STREAM_INFO& a) {
  return std::make_tuple(a.index, a.durationMs, a.channels, a.sampleRate, a.audioAttr1,
                         a.audioAttr2, a.totalSamples, a.channelLayout);
}

// The container serves the raw file: the record, every frame's bytes, a picture, audio.
void ExpectSameAsRaw(const std::string& path, const std::string& rawPath) {
  Opened raw(rawPath);
  Opened wrapped(path);
  ASSERT_EQ(raw.code, TAV_OK) << rawPath;
  ASSERT_EQ(wrapped.code, TAV_OK) << path;
  const TAV_VIDEO_STREAM_INFO& a = *raw.info->videoStreams[0];
  const TAV_VIDEO_STREAM_INFO& b = *wrapped.info->videoStreams[0];
  EXPECT_EQ(raw.info->durationMs, wrapped.info->durationMs) << path;
  EXPECT_EQ(raw.info->bitRate, wrapped.info->bitRate) << path;
  EXPECT_EQ(Fields(a), Fields(b)) << path;
  ASSERT_EQ(raw.info->audioStreams.size(), wrapped.info->audioStreams.size()) << path;
  for (size_t i = 0; i < raw.info->audioStreams.size(); ++i) {
    EXPECT_EQ(Fields(*raw.info->audioStreams[i]), Fields(*wrapped.info->audioStreams[i])) << path;
  }
  ASSERT_GT(a.frameCount, 1);
  for (int64_t n = 0; n < a.frameCount; ++n) {
    const std::vector<uint8_t> frame = wrapped.Raw(n);
    ASSERT_FALSE(frame.empty()) << path << " frame " << n;
    EXPECT_TRUE(frame == raw.Raw(n)) << path << " frame " << n;
  }
  EXPECT_TRUE(wrapped.Raw(a.frameCount).empty()) << path;
  const int64_t shown = a.frameCount - 1;
  const std::vector<uint8_t> picture = wrapped.Picture(shown);
  EXPECT_FALSE(picture.empty()) << path;
  EXPECT_TRUE(picture == raw.Picture(shown)) << path;
  const std::vector<uint8_t> audio = wrapped.Audio(500, 2000);
  EXPECT_FALSE(audio.empty()) << path;
  EXPECT_TRUE(audio == raw.Audio(500, 2000)) << path;
}

// Replaces the first occurrence of from (after skipping `skip` of them) in bytes by to.
bool Rename(std::vector<uint8_t>* bytes, const char* from, const char* to, int skip = 0) {
  for (size_t i = 0; i + 4 <= bytes->size(); ++i) {
    if (std::memcmp(bytes->data() + i, from, 4) == 0 && skip-- == 0) {
      std::memcpy(bytes->data() + i, to, 4);
      return true;
    }
  }
  return false;
}

size_t Find(const std::vector<uint8_t>& bytes, const char* tag) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
    if (std::memcmp(bytes.data() + i, tag, 4) == 0) return i;
  }
  ADD_FAILURE() << "no " << tag;
  return 0;
}

void PutLe32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBe32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = testpaths::Scratch(name);
  testpaths::WriteAll(path, bytes);
  return path;
}

TEST(FrameSourceTest, ContainersServeTheRawFilesFrames) {
  struct Case {
    const char* file;
    const char* raw;
    uint32_t container;
    uint32_t index;
  };
  const Case cases[] = {
      {"ntsc_48k.avi", "ntsc_48k.dv", TAV_CONTAINER_AVI, TAV_FRAME_INDEX_AVI_IDX1},
      {"pal_48k.avi", "pal_48k.dv", TAV_CONTAINER_AVI, TAV_FRAME_INDEX_AVI_IDX1},
      {"ntsc_48k.mov", "ntsc_48k.dv", TAV_CONTAINER_QUICKTIME, TAV_FRAME_INDEX_QUICKTIME},
      {"pal_48k.mov", "pal_48k.dv", TAV_CONTAINER_QUICKTIME, TAV_FRAME_INDEX_QUICKTIME},
      {"ntsc_48k.mkv", "ntsc_48k.dv", TAV_CONTAINER_MATROSKA, TAV_FRAME_INDEX_MATROSKA_SCAN},
      {"pal_48k.mkv", "pal_48k.dv", TAV_CONTAINER_MATROSKA, TAV_FRAME_INDEX_MATROSKA_SCAN},
      // 50 Mb/s: dv50 in AVI, dv5n and dv5p in QuickTime.
      {"dv50_525_audio.avi", "dv50_525_audio.dv", TAV_CONTAINER_AVI, TAV_FRAME_INDEX_AVI_IDX1},
      {"dv50_525_audio.mov", "dv50_525_audio.dv", TAV_CONTAINER_QUICKTIME,
       TAV_FRAME_INDEX_QUICKTIME},
      {"dv50_625_audio.mov", "dv50_625_audio.dv", TAV_CONTAINER_QUICKTIME,
       TAV_FRAME_INDEX_QUICKTIME},
      {"dv50_625_audio.mkv", "dv50_625_audio.dv", TAV_CONTAINER_MATROSKA,
       TAV_FRAME_INDEX_MATROSKA_SCAN},
      // 100 Mb/s 1080-line: dvhq in AVI, dvh5 in QuickTime.
      {"dv100_1080_60.avi", "dv100_1080_60.dv", TAV_CONTAINER_AVI, TAV_FRAME_INDEX_AVI_IDX1},
      {"dv100_1080_50.mov", "dv100_1080_50.dv", TAV_CONTAINER_QUICKTIME, TAV_FRAME_INDEX_QUICKTIME},
  };
  for (const Case& c : cases) {
    const std::string path = testpaths::TestData(c.file);
    ExpectSameAsRaw(path, testpaths::TestData(c.raw));
    Opened wrapped(path);
    EXPECT_EQ(wrapped.source.container, c.container) << c.file;
    EXPECT_EQ(wrapped.source.frameIndex, c.index) << c.file;
    EXPECT_GE(wrapped.source.containerAudioTracks, 1u) << c.file;
    EXPECT_EQ(wrapped.source.aviType, c.container == TAV_CONTAINER_AVI ? 2u : 0u) << c.file;
    // A type-2 AVI's PCM track, as ffmpeg copied it from the DV audio.
    const bool pcm = c.container == TAV_CONTAINER_AVI;
    EXPECT_EQ(wrapped.source.pcmChannels, pcm ? 2u : 0u) << c.file;
    EXPECT_EQ(wrapped.source.pcmSampleRate, pcm ? 48000u : 0u) << c.file;
    if (pcm) {
      EXPECT_NEAR(static_cast<double>(wrapped.source.pcmSamples),
                  static_cast<double>(wrapped.info->audioStreams[0]->totalSamples), 2000.0)
          << c.file;
    }
  }
  // The same AVI without its index: its movi chunks are walked.
  std::vector<uint8_t> bytes = testpaths::ReadAll(testpaths::TestData("ntsc_48k.avi"));
  ASSERT_TRUE(Rename(&bytes, "idx1", "JUNK"));
  const std::string unindexed = Written("no_idx1.avi", bytes);
  ExpectSameAsRaw(unindexed, testpaths::TestData("ntsc_48k.dv"));
  EXPECT_EQ(Opened(unindexed).source.frameIndex, TAV_FRAME_INDEX_AVI_SCAN);
}

TEST(FrameSourceTest, TestWrittenAvisOfBothTypesAndEveryIndex) {
  const std::string raw = testpaths::TestData("ntsc_48k.dv");
  const auto frames = FramesOf(raw, 120000);
  struct Case {
    const char* name;
    aviwriter::Layout layout;
    uint32_t index;
    uint32_t type;
  };
  const Case cases[] = {
      {"type1_opendml.avi", {true, true, true, 12, 0}, TAV_FRAME_INDEX_OPENDML, 1},
      {"type2_opendml.avi", {false, true, false, 7, 0}, TAV_FRAME_INDEX_OPENDML, 2},
      {"type1_idx1.avi", {true, false, true, 1 << 20, 0}, TAV_FRAME_INDEX_AVI_IDX1, 1},
      {"type1_riffs_walked.avi", {true, false, false, 9, 0}, TAV_FRAME_INDEX_AVI_SCAN, 1},
  };
  for (const Case& c : cases) {
    const std::string path = testpaths::Scratch(c.name);
    ASSERT_TRUE(aviwriter::Write(path, frames, c.layout)) << c.name;
    ExpectSameAsRaw(path, raw);
    Opened avi(path);
    EXPECT_EQ(avi.source.frameIndex, c.index) << c.name;
    EXPECT_EQ(avi.source.aviType, c.type) << c.name;
    EXPECT_EQ(avi.source.containerAudioTracks, 0u) << c.name;
  }
}

TEST(FrameSourceTest, OpenDmlFramesPastFourGigabytes) {
#ifdef _WIN32
  GTEST_SKIP() << "sparse files are left to the Linux build";
#else
  // Holes of 1.5 GB before each frame, two frames to a RIFF: frames 3 and 4 lie past 4 GB.
  const std::string raw = testpaths::TestData("pal_48k.dv");
  auto frames = FramesOf(raw, 144000);
  frames.resize(5);
  aviwriter::Layout layout;
  layout.framesPerRiff = 2;
  layout.gapBytes = 1536LL << 20;
  const std::string path = testpaths::Scratch("past_4gb.avi");
  ASSERT_TRUE(aviwriter::Write(path, frames, layout));
  Opened avi(path);
  ASSERT_EQ(avi.code, TAV_OK);
  EXPECT_EQ(avi.source.frameIndex, TAV_FRAME_INDEX_OPENDML);
  ASSERT_EQ(avi.info->videoStreams[0]->frameCount, 5);
  Opened clean(raw);
  for (int64_t n = 0; n < 5; ++n) {
    EXPECT_TRUE(avi.Raw(n) == frames[static_cast<size_t>(n)]) << n;
    EXPECT_TRUE(avi.Picture(n) == clean.Picture(n)) << n;
  }
#endif
}

TEST(FrameSourceTest, RawCapturesThatDoNotStartCleanBeginAtTheFirstWholeFrame) {
  const std::vector<uint8_t> clean = testpaths::ReadAll(testpaths::TestData("ntsc_48k.dv"));
  const std::vector<uint8_t> dv50 = testpaths::ReadAll(testpaths::TestData("dv50_525.dv"));
  std::vector<uint8_t> noise(1000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* whole;  // the clean file
    uint32_t frameSize;
    std::vector<uint8_t> bytes;
    int64_t skipped;
    int64_t firstCleanFrame;  // the clean file's frame that is served as frame 0
  };
  std::vector<Case> cases;
  std::vector<uint8_t> garbage = noise;
  garbage.insert(garbage.end(), clean.begin(), clean.end());
  cases.push_back({"garbage_first.dv", &clean, 120000, garbage, 1000, 0});
  // The last 50000 bytes of frame 0 and the frames after it.
  cases.push_back({"partial_first.dv", &clean, 120000,
                   std::vector<uint8_t>(clean.begin() + 70000, clean.end()), 50000, 1});
  // A 50 Mb/s capture that begins inside the second DIF channel of its first frame.
  cases.push_back({"dv50_partial_first.dv", &dv50, 240000,
                   std::vector<uint8_t>(dv50.begin() + 130000, dv50.end()), 110000, 1});
  for (const Case& c : cases) {
    Opened cut(Written(c.name, c.bytes));
    ASSERT_EQ(cut.code, TAV_OK) << c.name;
    EXPECT_EQ(cut.source.skippedBytes, c.skipped) << c.name;
    const int64_t frames = cut.info->videoStreams[0]->frameCount;
    EXPECT_EQ(frames, static_cast<int64_t>(c.whole->size() / c.frameSize) - c.firstCleanFrame)
        << c.name;
    for (int64_t n = 0; n < frames; ++n) {
      const auto at = c.whole->begin() + (n + c.firstCleanFrame) * c.frameSize;
      EXPECT_TRUE(cut.Raw(n) == std::vector<uint8_t>(at, at + c.frameSize)) << c.name << " " << n;
    }
    std::vector<uint8_t> raw(c.frameSize);
    ASSERT_EQ(cut.dec->ReadRawFrame(0, raw.data()), TAV_OK) << c.name;
    EXPECT_TRUE(
        std::equal(raw.begin(), raw.end(), c.whole->begin() + c.firstCleanFrame * c.frameSize))
        << c.name;
  }
  // Part of one frame, after other bytes or not: a code that says so, not "no DV".
  for (size_t lead : {size_t{0}, size_t{1000}}) {
    std::vector<uint8_t> part(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(lead));
    part.insert(part.end(), clean.begin(), clean.begin() + 4400);
    Opened opened(Written("short.dv", part));
    EXPECT_EQ(opened.code, TAV_E_NO_WHOLE_FRAME) << lead;
  }
}

TEST(FrameSourceTest, FileThatChangesSystemIsServedFrameByFrame) {
  const std::string path = testpaths::Sample("qtavplayer_1.dv");
  const std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  Opened mixed(path);
  ASSERT_EQ(mixed.code, TAV_OK);
  EXPECT_EQ(mixed.info->videoStreams[0]->frameCount, 19);
  EXPECT_EQ(mixed.info->videoStreams[0]->is625, 1u);  // the first system
  ASSERT_EQ(mixed.source.segmentCount, 2u);
  TAV_SOURCE_SEGMENT s[2];
  ASSERT_EQ(TavGetSourceSegment(mixed.dec, 0, &s[0]), TAV_OK);
  ASSERT_EQ(TavGetSourceSegment(mixed.dec, 1, &s[1]), TAV_OK);
  EXPECT_EQ(TavGetSourceSegment(mixed.dec, 2, &s[1]), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(s[0].firstFrame, 0);
  EXPECT_EQ(s[0].frameCount, 9);
  EXPECT_EQ(s[0].frameSize, 144000u);
  EXPECT_EQ(s[0].is625, 1u);
  EXPECT_EQ(s[1].firstFrame, 9);
  EXPECT_EQ(s[1].frameCount, 10);
  EXPECT_EQ(s[1].frameSize, 120000u);
  EXPECT_EQ(s[1].is625, 0u);
  int64_t at = 0;
  for (int64_t n = 0; n < 19; ++n) {
    const std::vector<uint8_t> frame = mixed.Raw(n);
    ASSERT_EQ(frame.size(), n < 9 ? 144000u : 120000u) << n;
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), bytes.begin() + at)) << n;
    at += static_cast<int64_t>(frame.size());
  }
  // A frame of the other system in a buffer of the first system's size: a clear code.
  std::vector<uint8_t> buffer(144000);
  EXPECT_EQ(mixed.dec->ReadRawFrame(9, buffer.data()), TAV_E_ENGINE_SYSTEM_MISMATCH);
  uint32_t size = 144000, format = TAV_PIXEL_RAW_DV;
  EXPECT_EQ(mixed.dec->GetVideoFrame(12, buffer.data(), &size, &format, nullptr),
            TAV_E_ENGINE_SYSTEM_MISMATCH);
  EXPECT_FALSE(mixed.Picture(8).empty());
  uint32_t bytesOut = 0;
  EXPECT_EQ(TavReadSourceFrame(mixed.dec, 9, buffer.data(), 100000, &bytesOut),
            TAV_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(bytesOut, 120000u);
}

TEST(FrameSourceTest, DamagedContainersAreRefusedWithAClearCode) {
  const auto frames = FramesOf(testpaths::TestData("ntsc_48k.dv"), 120000);
  const std::string avi = testpaths::Scratch("base.avi");
  ASSERT_TRUE(aviwriter::Write(avi, {frames[0], frames[1], frames[2]}, aviwriter::Layout()));
  const std::vector<uint8_t> aviBytes = testpaths::ReadAll(avi);
  const std::vector<uint8_t> mov = testpaths::ReadAll(testpaths::TestData("ntsc_48k.mov"));
  const std::vector<uint8_t> mkv = testpaths::ReadAll(testpaths::TestData("ntsc_48k.mkv"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t code;
  };
  std::vector<Case> cases;
  auto with = [](std::vector<uint8_t> bytes, auto change) {
    change(&bytes);
    return bytes;
  };
  cases.push_back({"indx_claims_more_entries",
                   with(aviBytes, [](auto* b) { PutLe32(b, Find(*b, "indx") + 12, 0x7FFFFFFF); }),
                   TAV_E_CONTAINER});
  cases.push_back({"ix00_based_past_the_end",
                   with(aviBytes, [](auto* b) { PutLe32(b, Find(*b, "ix00") + 20, 0x7FFFFFFF); }),
                   TAV_E_CONTAINER});
  cases.push_back(
      {"ix00_frame_runs_past_the_end",
       with(aviBytes, [](auto* b) { PutLe32(b, Find(*b, "ix00") + 32 + 8, 0xFFFFFF00u); }),
       TAV_E_CONTAINER});
  cases.push_back({"ix00_points_back",
                   with(aviBytes,
                        [](auto* b) {
                          const size_t e = Find(*b, "ix00") + 32;
                          for (int i = 0; i < 8; ++i) (*b)[e + 8 + i] = (*b)[e + i];
                        }),
                   TAV_E_CONTAINER});
  cases.push_back({"not_a_dv_stream",
                   with(aviBytes,
                        [](auto* b) {
                          Rename(b, "iavs", "vids");
                          Rename(b, "dvsd", "XVID");
                        }),
                   TAV_E_NO_DV_TRACK});
  cases.push_back({"hdrl_longer_than_the_file",
                   with(aviBytes, [](auto* b) { PutLe32(b, Find(*b, "strl") - 4, 0x7FFFFFF0); }),
                   TAV_E_CONTAINER});
  cases.push_back({"stsz_claims_more_samples",
                   with(mov, [](auto* b) { PutBe32(b, Find(*b, "stsz") + 12, 0x40000000); }),
                   TAV_E_CONTAINER});
  cases.push_back({"stco_past_the_end",
                   with(mov, [](auto* b) { PutBe32(b, Find(*b, "stco") + 12, 0x7FFFFFF0); }),
                   TAV_E_CONTAINER});
  cases.push_back(
      {"mov_without_dv", with(mov, [](auto* b) { Rename(b, "dvc ", "avc1"); }), TAV_E_NO_DV_TRACK});
  cases.push_back(
      {"mkv_without_dv", with(mkv, [](auto* b) { Rename(b, "dvsd", "H264"); }), TAV_E_NO_DV_TRACK});
  for (const Case& c : cases) {
    const std::string path = Written(std::string(c.name) + ".bin", c.bytes);
    CTavRawDvDecode* dec = reinterpret_cast<CTavRawDvDecode*>(&cases);
    TAV_OPEN_MODE mode = {};
    EXPECT_EQ(TavCreateRawDvDecode(&dec, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                                   TAV_REPEAT_PATTERN_NONE),
              c.code)
        << c.name;
    EXPECT_EQ(dec, nullptr) << c.name;
  }
  // Cut short anywhere, a container opens with the frames that are whole or is refused.
  for (const std::vector<uint8_t>* whole : {&aviBytes, &mov, &mkv}) {
    for (size_t cut : {size_t{100}, whole->size() / 3, whole->size() - 1000}) {
      const std::string path =
          Written("cut.bin", std::vector<uint8_t>(whole->begin(), whole->begin() + cut));
      Opened opened(path);
      if (opened.code == TAV_OK) {
        EXPECT_LE(opened.source.dvBytes, static_cast<int64_t>(cut));
      } else {
        EXPECT_TRUE(opened.code == TAV_E_CONTAINER || opened.code == TAV_E_NO_DV_TRACK)
            << std::hex << opened.code;
      }
    }
  }
}

}  // namespace
