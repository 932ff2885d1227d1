// Finding the 2:3 cadence in real DV made by ffmpeg (tests/data/dv_cadence_clips.sh), and a
// tape of three recordings served segment by segment: beside ffmpeg's fieldmatch,decimate on
// the same file, every film frame we serve is clean and is its own film frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/tav_cadence.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kWidth = 720;
constexpr uint32_t kHeight = 480;
constexpr size_t kLumaBytes = kWidth * kHeight;

using Luma = std::vector<uint8_t>;

std::wstring PathOf(const std::string& name) { return testpaths::Wide(testpaths::TestData(name)); }

TEST(CadenceFilmTest, FindsThePhaseOfEveryClip) {
  struct Case {
    const char* name;
    int32_t phase;
  };
  const Case cases[] = {
      {"cadence_phase0.dv", 0},
      {"cadence_phase1.dv", 1},
      {"cadence_phase2.dv", 2},
      {"cadence_phase3.dv", 3},
      {"cadence_phase4.dv", 4},
      {"film24_phase2.dv", 2},
      {"film_static.dv", 1},
      {"film_noisy_fade.dv", 3},
      {"film_noisy_slow8.dv", 2},
      {"film_noisy_slow12.dv", 2},
      {"video60i.dv", TAV_CADENCE_NONE},
      {"video30p.dv", TAV_CADENCE_NONE},
      // 4:2:2 at 50 Mb/s, and 1080/60i, whose top field comes first.
      {"film24_dv50_phase0.dv", 0},
      {"film24_1080_phase0.dv", 0},
      {"film24_1080_phase3.dv", 3},
      {"dv100_1080_60_cut.dv", TAV_CADENCE_NONE},
  };
  for (const Case& c : cases) {
    TAV_CADENCE found = {};
    ASSERT_EQ(TavDetectPulldownCadence(PathOf(c.name).c_str(), 0, -1, &found), TAV_OK) << c.name;
    EXPECT_EQ(found.phase, c.phase) << c.name;
    EXPECT_EQ(found.filePhase, c.phase) << c.name;
    EXPECT_GE(found.confidence, 0.8f) << c.name;
    EXPECT_GT(found.movingCycles, 0) << c.name;
  }
  // The still stretch of film_static.dv (film frames 8 to 27) tells nothing on its own.
  TAV_CADENCE still = {};
  ASSERT_EQ(TavDetectPulldownCadence(PathOf("film_static.dv").c_str(), 14, 31, &still), TAV_OK);
  EXPECT_EQ(still.movingCycles, 0);
  EXPECT_EQ(still.confidence, 0.0f);
  // A range that starts later: its own first frame's position, the file's phase beside it.
  TAV_CADENCE later = {};
  ASSERT_EQ(TavDetectPulldownCadence(PathOf("cadence_phase0.dv").c_str(), 7, 30, &later), TAV_OK);
  EXPECT_EQ(later.phase, 2);
  EXPECT_EQ(later.filePhase, 0);
}

TEST(CadenceFilmTest, RefusesWhatItCannotSearch) {
  const std::wstring clip = PathOf("cadence_phase0.dv");  // 31 frames
  TAV_CADENCE found = {};
  EXPECT_EQ(TavDetectPulldownCadence(nullptr, 0, -1, &found), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavDetectPulldownCadence(clip.c_str(), 0, -1, nullptr), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavDetectPulldownCadence(clip.c_str(), -1, 10, &found), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavDetectPulldownCadence(clip.c_str(), 0, 31, &found), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavDetectPulldownCadence(clip.c_str(), 10, 14, &found), TAV_E_INVALID_ARGUMENT);
  EXPECT_EQ(TavDetectPulldownCadence(clip.c_str(), 0, -2, &found), TAV_E_INVALID_ARGUMENT);
  const std::wstring missing = testpaths::Wide(testpaths::Scratch("missing.dv"));
  EXPECT_EQ(TavDetectPulldownCadence(missing.c_str(), 0, -1, &found), TAV_E_OPEN);
  TAV_CADENCE_MAP* map = reinterpret_cast<TAV_CADENCE_MAP*>(1);
  EXPECT_EQ(TavFindCadenceSegments(missing.c_str(), &map), TAV_E_OPEN);
  EXPECT_EQ(map, nullptr);
  EXPECT_EQ(TavFindCadenceSegments(clip.c_str(), nullptr), TAV_E_INVALID_ARGUMENT);
  const std::string notDv = testpaths::Scratch("text.dv");
  testpaths::WriteAll(notDv, std::vector<uint8_t>(200000, 'x'));
  EXPECT_EQ(TavFindCadenceSegments(testpaths::Wide(notDv).c_str(), &map), TAV_E_ENGINE_NOT_DV);
  EXPECT_EQ(map, nullptr);
  TavReleaseCadenceMap(nullptr);
  // 50 Hz material is not telecined and 720-line frames are progressive: one segment without
  // cadence, found for sure; and a decoder given a film map, or told to remove the pulldown,
  // serves the frames as they are.
  struct NoPulldown {
    const char* name;
    uint32_t rateNum;
    int64_t frames;
  };
  const NoPulldown systems[] = {
      {"pal_48k.dv", 25, 25}, {"dv100_1080_50_ten.dv", 25, 10}, {"dv100_720p.dv", 60000, 3}};
  TAV_CADENCE_SEGMENT film = {0, 24, 0, 1.0f};
  const TAV_CADENCE_MAP filmMap = {1, 0, &film};
  CTavRawDvDecode* dec = nullptr;
  const TAV_OPEN_MODE mode = {};
  for (const NoPulldown& c : systems) {
    ASSERT_EQ(TavFindCadenceSegments(PathOf(c.name).c_str(), &map), TAV_OK) << c.name;
    ASSERT_EQ(map->count, 1u) << c.name;
    EXPECT_EQ(map->segments[0].phase, TAV_CADENCE_NONE) << c.name;
    EXPECT_EQ(map->segments[0].lastFrame, c.frames - 1) << c.name;
    EXPECT_EQ(map->segments[0].confidence, 1.0f) << c.name;
    TavReleaseCadenceMap(map);
    for (bool byMap : {true, false}) {
      ASSERT_EQ(
          byMap ? TavCreateRawDvDecodeWithCadence(&dec, PathOf(c.name).c_str(), mode, &filmMap)
                : TavCreateRawDvDecode(&dec, PathOf(c.name).c_str(), mode,
                                       TAV_FRAMERATE_REMOVE_PULLDOWN, TAV_REPEAT_PATTERN_PHASE0),
          TAV_OK)
          << c.name;
      TAV_STREAM_INFO* info = nullptr;
      ASSERT_EQ(dec->GetStreamInfo(&info), TAV_OK) << c.name;
      EXPECT_EQ(info->videoStreams[0]->frameRateNum, c.rateNum) << c.name << " map " << byMap;
      EXPECT_EQ(info->videoStreams[0]->frameCount, c.frames) << c.name << " map " << byMap;
      dec->ReleaseStreamInfo(info);
      dec->Release();
    }
  }
  EXPECT_EQ(TavCreateRawDvDecodeWithCadence(&dec, missing.c_str(), mode, &filmMap), TAV_E_OPEN);
  EXPECT_EQ(dec, nullptr);
}

// Damaged frames (headers hit, frames zeroed, a frame of the other system) say nothing of the
// cadence: the search goes past them and finds what it finds in the undamaged file.
TEST(CadenceFilmTest, DamagedFramesAreSteppedOver) {
  TAV_CADENCE_MAP* base = nullptr;
  ASSERT_EQ(TavFindCadenceSegments(PathOf("damaged/base.dv").c_str(), &base), TAV_OK);
  for (const char* name : {"damaged/header_flips.dv", "damaged/zeroed_frames.dv",
                           "damaged/pal_frame_inside.dv", "damaged/video_bit_flips.dv"}) {
    TAV_CADENCE_MAP* map = nullptr;
    ASSERT_EQ(TavFindCadenceSegments(PathOf(name).c_str(), &map), TAV_OK) << name;
    ASSERT_EQ(map->count, base->count) << name;
    EXPECT_EQ(map->segments[map->count - 1].lastFrame, base->segments[base->count - 1].lastFrame)
        << name;
    EXPECT_EQ(map->segments[0].phase, base->segments[0].phase) << name;
    TavReleaseCadenceMap(map);
  }
  TavReleaseCadenceMap(base);
}

// A long tape, measured in parts on several threads: the tape of three recordings five times
// over, each copy found as it is found alone.
TEST(CadenceFilmTest, LongTapeFoundInPartsAsAWhole) {
  const std::vector<uint8_t> one = testpaths::ReadAll(testpaths::TestData("three_part.dv"));
  ASSERT_EQ(one.size(), 141u * 120000);
  std::vector<uint8_t> five;
  for (int i = 0; i < 5; ++i) five.insert(five.end(), one.begin(), one.end());
  const std::string path = testpaths::Scratch("five_tapes.dv");
  testpaths::WriteAll(path, five);
  TAV_CADENCE_MAP* map = nullptr;
  ASSERT_EQ(TavFindCadenceSegments(testpaths::Wide(path).c_str(), &map), TAV_OK);
  ASSERT_EQ(map->count, 15u);
  for (uint32_t i = 0; i < 15; ++i) {
    const int64_t copy = 141 * (i / 3);
    const int64_t starts[] = {0, 45, 92};
    const int32_t phases[] = {TAV_CADENCE_NONE, 3, 1};
    EXPECT_EQ(map->segments[i].firstFrame, copy + starts[i % 3]) << "segment " << i;
    EXPECT_EQ(map->segments[i].phase, phases[i % 3]) << "segment " << i;
  }
  TavReleaseCadenceMap(map);
}

// Luma of every frame a decoder serves.
std::vector<Luma> ServedLuma(CTavRawDvDecode* dec, int64_t* count) {
  TAV_STREAM_INFO* info = nullptr;
  std::vector<Luma> frames;
  if (dec->GetStreamInfo(&info) != TAV_OK) return frames;
  *count = info->videoStreams[0]->frameCount;
  dec->ReleaseStreamInfo(info);
  std::vector<uint8_t> picture(kLumaBytes * 3 / 2);
  for (int64_t n = 0; n < *count; ++n) {
    uint32_t size = static_cast<uint32_t>(picture.size()), format = TAV_PIXEL_I420;
    if (dec->GetVideoFrame(n, picture.data(), &size, &format, nullptr) != TAV_OK) break;
    frames.emplace_back(picture.begin(), picture.begin() + kLumaBytes);
  }
  return frames;
}

std::vector<Luma> FileLuma(const std::string& name) {
  CTavRawDvDecode* dec = nullptr;
  const TAV_OPEN_MODE mode = {};
  if (TavCreateRawDvDecode(&dec, PathOf(name).c_str(), mode, TAV_FRAMERATE_NATIVE,
                           TAV_REPEAT_PATTERN_NONE) != TAV_OK) {
    return {};
  }
  int64_t count = 0;
  std::vector<Luma> frames = ServedLuma(dec, &count);
  dec->Release();
  return frames;
}

std::vector<Luma> SplitFrames(const std::vector<uint8_t>& bytes) {
  std::vector<Luma> frames;
  for (size_t at = 0; at + kLumaBytes <= bytes.size(); at += kLumaBytes) {
    frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + kLumaBytes));
  }
  return frames;
}

// PSNR over one field (parity 0 top, 1 bottom) or the whole picture (-1), on every fourth
// pixel of each line.
double Psnr(const Luma& a, const Luma& b, int parity) {
  double sum = 0;
  uint64_t count = 0;
  for (uint32_t y = 0; y < kHeight; ++y) {
    if (parity >= 0 && static_cast<int>(y % 2) != parity) continue;
    for (uint32_t x = y % 4; x < kWidth; x += 4) {
      const double d = double(a[y * kWidth + x]) - double(b[y * kWidth + x]);
      sum += d * d;
      ++count;
    }
  }
  const double mse = sum / double(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Combing: per thousand pixels, those that stand more than 24 levels above or below both
// their neighbours of the other field while their own field's neighbours two lines away
// stay within 12 levels of them (a line that belongs to another picture).
double Comb(const Luma& p) {
  uint64_t combed = 0, count = 0;
  for (uint32_t y = 2; y + 2 < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; x += 2) {
      const int c = p[y * kWidth + x];
      const int up = p[(y - 1) * kWidth + x], down = p[(y + 1) * kWidth + x];
      const int up2 = p[(y - 2) * kWidth + x], down2 = p[(y + 2) * kWidth + x];
      const bool stands = (c - up > 24 && c - down > 24) || (up - c > 24 && down - c > 24);
      if (stands && std::abs(c - up2) < 12 && std::abs(c - down2) < 12) ++combed;
      ++count;
    }
  }
  return 1000.0 * double(combed) / double(count);
}

// A served picture against the film originals of both recordings.
struct Verdict {
  int topMatch = -1, bottomMatch = -1;  // best original per field, -1 for none at 30 dB
  double top = 0, bottom = 0, whole = 0, runnerUp = 0, comb = 0;
};

Verdict Judge(const Luma& picture, const std::vector<Luma>& originals) {
  Verdict v;
  double bestTop = 0, bestBottom = 0;
  for (size_t k = 0; k < originals.size(); ++k) {
    const double top = Psnr(picture, originals[k], 0), bottom = Psnr(picture, originals[k], 1);
    if (top > bestTop) {
      bestTop = top;
      v.topMatch = static_cast<int>(k);
    }
    if (bottom > bestBottom) {
      bestBottom = bottom;
      v.bottomMatch = static_cast<int>(k);
    }
  }
  if (bestTop < 30) v.topMatch = -1;
  if (bestBottom < 30) v.bottomMatch = -1;
  v.top = bestTop;
  v.bottom = bestBottom;
  if (v.topMatch >= 0) {
    v.whole = Psnr(picture, originals[v.topMatch], -1);
    for (size_t k = 0; k < originals.size(); ++k) {
      if (static_cast<int>(k) == v.topMatch) continue;
      v.runnerUp = std::max(v.runnerUp, Psnr(picture, originals[k], -1));
    }
  }
  v.comb = Comb(picture);
  return v;
}

struct Counts {
  int film = 0, combed = 0, duplicated = 0, missing = 0;
};

std::vector<Verdict> JudgeAll(const std::vector<Luma>& pictures,
                              const std::vector<Luma>& originals) {
  std::vector<Verdict> verdicts;
  for (const Luma& p : pictures) verdicts.push_back(Judge(p, originals));
  return verdicts;
}

// Film frames among judged pictures (those with a field from a film original): combed when
// their fields come from two film frames or their combing is above any original's; duplicated
// when they show the film frame of the film frame before; missing: originals never shown.
Counts CountFilm(const std::vector<Verdict>& verdicts, size_t originals, double combLimit) {
  Counts c;
  std::vector<int> shown(originals, 0);
  int previous = -1;
  for (const Verdict& v : verdicts) {
    if (v.topMatch < 0 && v.bottomMatch < 0) continue;  // video
    ++c.film;
    const int match = v.topMatch >= 0 ? v.topMatch : v.bottomMatch;
    if (v.topMatch != v.bottomMatch || v.comb > combLimit) ++c.combed;
    if (match == previous) ++c.duplicated;
    previous = match;
    ++shown[match];
  }
  for (int s : shown) c.missing += s == 0 ? 1 : 0;
  return c;
}

TEST(CadenceFilmTest, ThreeRecordingsServedCleanlyBesideFfmpeg) {
  const std::string tape = "three_part.dv";
  TAV_CADENCE_MAP* map = nullptr;
  ASSERT_EQ(TavFindCadenceSegments(PathOf(tape).c_str(), &map), TAV_OK);
  // 45 frames of video, film A from cycle position 3, film B restarting at position 1.
  struct Expected {
    int64_t first, last;
    int32_t phase;
  };
  const Expected expected[] = {{0, 44, TAV_CADENCE_NONE}, {45, 91, 3}, {92, 140, 1}};
  ASSERT_EQ(map->count, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(map->segments[i].firstFrame, expected[i].first) << "segment " << i;
    EXPECT_EQ(map->segments[i].lastFrame, expected[i].last) << "segment " << i;
    EXPECT_EQ(map->segments[i].phase, expected[i].phase) << "segment " << i;
    EXPECT_GE(map->segments[i].confidence, 0.8f) << "segment " << i;
  }

  CTavRawDvDecode* dec = nullptr;
  const TAV_OPEN_MODE mode = {};
  ASSERT_EQ(TavCreateRawDvDecodeWithCadence(&dec, PathOf(tape).c_str(), mode, map), TAV_OK);
  int64_t servedCount = 0, mapCount = 0;
  const std::vector<Luma> served = ServedLuma(dec, &servedCount);
  dec->Release();
  ASSERT_EQ(TavCadenceServedCount(map, &mapCount), TAV_OK);
  EXPECT_EQ(servedCount, mapCount);
  ASSERT_EQ(static_cast<int64_t>(served.size()), servedCount);
  // In order, with the sequential hint, frames come decoded ahead on worker threads; with the
  // random-access hint, one call at a time: the same pictures.
  TAV_OPEN_MODE randomAccess = {};
  randomAccess.openFlag = 1;
  ASSERT_EQ(TavCreateRawDvDecodeWithCadence(&dec, PathOf(tape).c_str(), randomAccess, map), TAV_OK);
  int64_t randomCount = 0;
  EXPECT_TRUE(ServedLuma(dec, &randomCount) == served);
  dec->Release();

  std::vector<Luma> originals = FileLuma("three_part_filmA_ref.dv");
  const std::vector<Luma> filmB = FileLuma("three_part_filmB_ref.dv");
  ASSERT_EQ(originals.size(), 41u);
  ASSERT_EQ(filmB.size(), 41u);
  originals.insert(originals.end(), filmB.begin(), filmB.end());
  double combLimit = 0;
  for (const Luma& o : originals) combLimit = std::max(combLimit, Comb(o));
  combLimit += 1.0;

  // Ours: every served frame of a film segment is its own film frame.
  int64_t firstFilmServed = 0;
  ASSERT_EQ(TavCadenceServedFrame(map, 45, &firstFilmServed), TAV_OK);
  EXPECT_EQ(firstFilmServed, 45);
  const std::vector<Verdict> verdicts = JudgeAll(served, originals);
  for (int64_t n = firstFilmServed; n < servedCount; ++n) {
    const Verdict& v = verdicts[n];
    ASSERT_GE(v.topMatch, 0) << "served " << n;
    EXPECT_EQ(v.topMatch, v.bottomMatch) << "served " << n;
    EXPECT_GE(v.whole, 35.0) << "served " << n;
    EXPECT_GE(v.top, 35.0) << "served " << n;
    EXPECT_GE(v.bottom, 35.0) << "served " << n;
    EXPECT_LT(v.runnerUp, v.whole) << "served " << n;
    EXPECT_LE(v.comb, combLimit) << "served " << n;
  }
  const Counts ours = CountFilm(verdicts, originals.size(), combLimit);
  EXPECT_EQ(ours.combed, 0);
  EXPECT_EQ(ours.duplicated, 0);
  // Missing are only the film frames the recordings do not hold: film A's recording begins
  // with film frame 3, film B's with film frame 2.
  EXPECT_EQ(ours.missing, 5);

  // ffmpeg on the same file, judged the same way against its own decoding of the originals.
  const std::vector<Luma> theirs = SplitFrames(
      ffref::DecodeVideo(testpaths::TestData(tape), "gray", "-vf fieldmatch=order=bff,decimate"));
  std::vector<Luma> theirOriginals =
      SplitFrames(ffref::DecodeVideo(testpaths::TestData("three_part_filmA_ref.dv"), "gray"));
  const std::vector<Luma> theirB =
      SplitFrames(ffref::DecodeVideo(testpaths::TestData("three_part_filmB_ref.dv"), "gray"));
  theirOriginals.insert(theirOriginals.end(), theirB.begin(), theirB.end());
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(theirOriginals.size(), 82u);
  const Counts ffmpeg =
      CountFilm(JudgeAll(theirs, theirOriginals), theirOriginals.size(), combLimit);

  std::printf(
      "three recordings, %zu film originals: tavdv serves %lld frames, %d film frames "
      "(%d combed, %d duplicated, %d originals missing); ffmpeg fieldmatch,decimate "
      "gives %zu frames, %d film frames (%d combed, %d duplicated, %d missing)\n",
      originals.size(), static_cast<long long>(servedCount), ours.film, ours.combed,
      ours.duplicated, ours.missing, theirs.size(), ffmpeg.film, ffmpeg.combed, ffmpeg.duplicated,
      ffmpeg.missing);
  ::testing::Test::RecordProperty("tavdv_combed", ours.combed);
  ::testing::Test::RecordProperty("tavdv_duplicated", ours.duplicated);
  ::testing::Test::RecordProperty("ffmpeg_combed", ffmpeg.combed);
  ::testing::Test::RecordProperty("ffmpeg_duplicated", ffmpeg.duplicated);
  TavReleaseCadenceMap(map);
}

}  // namespace
