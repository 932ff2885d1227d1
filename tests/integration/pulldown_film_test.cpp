// 2:3 pulldown removal end to end: 24p film telecined into the 60 Hz interlaced systems (made
// by tests/data/dv_pulldown_clips.sh and dv_cadence_clips.sh): 525/60 at 25 Mb/s from every
// cycle position, 50 Mb/s 525/60 and top-field-first 1080/60i, served back as film frames by
// the real decoder and compared with the film frames after the same DV round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/support/test_paths.h"

namespace {

// A system and the film's frames in it, one progressive DV frame each.
struct System {
  const char* name;
  uint32_t width, height, frameBytes;
  const char* reference;
  int64_t referenceFrames;
  // What the film frames woven from two source frames may lose beside the thresholds below.
  // ffmpeg's 1080-line encoder keeps less of the combed source frames they come from: woven
  // from its own decoding of them, the luma of such a film frame is 38.6 dB from the film
  // frame, where 525/60 keeps more than 40.
  double allowanceDb;
};
const System kDv25 = {"525/60", 720, 480, 120000, "film24_ref.dv", 26, 0.0};
const System kDv50 = {"525/60 50 Mb/s", 720, 480, 240000, "film24_dv50_ref.dv", 13, 0.0};
const System kHd1080 = {"1080/60i", 1280, 1080, 480000, "film24_1080_ref.dv", 13, 2.0};
const System* const kSystems[] = {&kDv25, &kDv50, &kHd1080};

struct Clip {
  const char* name;
  const System* system;
  int32_t phase;   // cycle position of the clip's first frame
  bool byPattern;  // opened with the repeat pattern of the phase (16, 18), else by phase
  int64_t sourceFrames;
  int64_t filmFrames;    // whole film frames in the clip
  int64_t firstFilm;     // the film frame that the clip's film frame 0 is
  int64_t splitInCycle;  // which film frame of four is woven from two source frames
};
const Clip kClips[] = {
    {"film24_phase0.dv", &kDv25, 0, true, 32, 25, 0, 1},
    {"film24_phase2.dv", &kDv25, 2, true, 30, 23, 2, 3},
    {"cadence_phase0.dv", &kDv25, 0, false, 31, 25, 1, 1},
    {"cadence_phase1.dv", &kDv25, 1, false, 30, 24, 2, 0},
    {"cadence_phase2.dv", &kDv25, 2, false, 29, 23, 3, 3},
    {"cadence_phase3.dv", &kDv25, 3, false, 28, 23, 3, 3},
    {"cadence_phase4.dv", &kDv25, 4, false, 32, 26, 0, 2},
    {"film24_dv50_phase0.dv", &kDv50, 0, true, 16, 13, 0, 1},
    {"film24_1080_phase0.dv", &kHd1080, 0, true, 16, 13, 0, 1},
    {"film24_1080_phase3.dv", &kHd1080, 3, false, 13, 11, 2, 3},
};

// 4:2:0 is compared here on its luma plane; its three planes each on their own below.
struct Format {
  const char* name;
  uint32_t code;
  uint32_t pixelBytes;  // of the plane compared (4:2:0: the luma plane)
  bool planar;
  uint32_t LineBytes(const System& s) const { return s.width * pixelBytes; }
  uint32_t Bytes(const System& s) const {
    return planar ? s.width * s.height * 3 / 2 : s.width * s.height * pixelBytes;
  }
};
const Format kFormats[] = {
    {"BGR24", TAV_PIXEL_BGR24, 3, false},
    {"RGBA32", TAV_PIXEL_RGBA32, 4, false},
    {"YUY2", TAV_PIXEL_YUY2, 2, false},
    {"I420", TAV_PIXEL_I420, 1, true},
};

class Decoder {
 public:
  Decoder(const std::string& path, TAV_FRAMERATE_MODE mode, TAV_REPEAT_PATTERN_24P pattern) {
    TAV_OPEN_MODE open = {};
    if (TavCreateRawDvDecode(&dec_, testpaths::Wide(path).c_str(), open, mode, pattern) != TAV_OK) {
      dec_ = nullptr;
      return;
    }
    Probe();
  }
  // Pulldown removal from the clip's cycle position: the factory's pattern for 0 and 2 where
  // the clip asks for it, else the phase itself.
  explicit Decoder(const Clip& clip) {
    const std::string path = testpaths::TestData(clip.name);
    TAV_OPEN_MODE open = {};
    const uint32_t made =
        clip.byPattern ? TavCreateRawDvDecode(&dec_, testpaths::Wide(path).c_str(), open,
                                              TAV_FRAMERATE_REMOVE_PULLDOWN,
                                              static_cast<TAV_REPEAT_PATTERN_24P>(16 + clip.phase))
                       : TavCreateRawDvDecodeAtPhase(&dec_, testpaths::Wide(path).c_str(), open,
                                                     TAV_FRAMERATE_REMOVE_PULLDOWN, clip.phase);
    if (made != TAV_OK) {
      dec_ = nullptr;
      return;
    }
    Probe();
  }
  void Probe() {
    TAV_STREAM_INFO* info = nullptr;
    probe_ = dec_->GetStreamInfo(&info);
    if (probe_ == TAV_OK) {
      video_ = *info->videoStreams[0];
      dec_->ReleaseStreamInfo(info);
    }
  }
  ~Decoder() {
    if (dec_ != nullptr) dec_->Release();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return dec_ != nullptr && probe_ == TAV_OK; }
  const TAV_VIDEO_STREAM_INFO& video() const { return video_; }
  // The stored picture, as the probe gives it.
  System Stored() const { return {"", video_.imageWidth, video_.imageHeight, 0, "", 0, 0}; }
  uint32_t Get(int64_t n, const Format& f, std::vector<uint8_t>* picture) {
    const uint32_t bytes = f.Bytes(Stored());
    picture->assign(bytes, 0);
    uint32_t size = bytes, format = f.code, info = 0xFF;
    const uint32_t result = dec_->GetVideoFrame(n, picture->data(), &size, &format, &info);
    // Always 0 under pulldown removal.
    if (result == TAV_OK && video_.frameRateNum == 24000 && info != 0) return 0xBAD;
    return result;
  }
  CTavRawDvDecode* operator->() const { return dec_; }

 private:
  CTavRawDvDecode* dec_ = nullptr;
  uint32_t probe_ = 0;
  TAV_VIDEO_STREAM_INFO video_ = {};
};

// PSNR over lines of the compared plane: every line (parity < 0) or the lines of one parity,
// taking every stride-th byte.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const System& s,
            const Format& f, int parity, uint32_t stride = 1) {
  double sum = 0;
  uint64_t count = 0;
  const uint32_t lineBytes = f.LineBytes(s);
  for (uint32_t line = 0; line < s.height; ++line) {
    if (parity >= 0 && static_cast<int>(line % 2) != parity) continue;
    const size_t start = static_cast<size_t>(line) * lineBytes;
    for (size_t i = start + line % stride; i < start + lineBytes; i += stride) {
      const double d = double(a[i]) - double(b[i]);
      sum += d * d;
      ++count;
    }
  }
  const double mse = sum / double(count);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The film frames of a system in one format, from its reference file.
std::vector<std::vector<uint8_t>> FilmFrames(const System& system, const Format& f) {
  Decoder ref(testpaths::TestData(system.reference), TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
  std::vector<std::vector<uint8_t>> film;
  EXPECT_TRUE(ref.ok()) << system.reference;
  if (!ref.ok()) return film;
  EXPECT_EQ(ref.video().frameCount, system.referenceFrames) << system.reference;
  EXPECT_EQ(ref.video().imageWidth, system.width) << system.reference;
  EXPECT_EQ(ref.video().imageHeight, system.height) << system.reference;
  film.resize(static_cast<size_t>(system.referenceFrames));
  for (int64_t k = 0; k < system.referenceFrames; ++k) {
    EXPECT_EQ(ref.Get(k, f, &film[k]), TAV_OK) << system.reference << " " << f.name << " " << k;
  }
  return film;
}

TEST(PulldownFilmTest, ProbeReportsTheWholeFilmFrames) {
  for (const Clip& clip : kClips) {
    const std::string path = testpaths::TestData(clip.name);
    ASSERT_EQ(static_cast<int64_t>(testpaths::ReadAll(path).size()),
              clip.sourceFrames * clip.system->frameBytes)
        << clip.name;
    Decoder dec(clip);
    ASSERT_TRUE(dec.ok()) << clip.name;
    EXPECT_EQ(dec.video().frameCount, clip.filmFrames) << clip.name;
    EXPECT_EQ(dec.video().frameRateNum, 24000u) << clip.name;
    EXPECT_EQ(dec.video().frameRateDen, 1001u) << clip.name;
    // The film frame after the last whole one has a source frame past the end; before the
    // first film frame there is nothing.
    std::vector<uint8_t> picture;
    EXPECT_EQ(dec.Get(clip.filmFrames, kFormats[0], &picture), TAV_E_VIDEO_READ) << clip.name;
    EXPECT_EQ(dec.Get(-1, kFormats[0], &picture), TAV_E_VIDEO_READ) << clip.name;
  }
}

// Every film frame served, in every format that can be woven, is its own film frame: close to
// it (35 dB at least, in each field on its own, so no frame mixes two film frames) and closer
// to it than to any other film frame.
TEST(PulldownFilmTest, EveryServedFrameIsItsFilmFrame) {
  for (const System* system : kSystems) {
    for (const Format& f : kFormats) {
      const std::vector<std::vector<uint8_t>> film = FilmFrames(*system, f);
      ASSERT_EQ(static_cast<int64_t>(film.size()), system->referenceFrames);
      for (const Clip& clip : kClips) {
        if (clip.system != system) continue;
        Decoder dec(clip);
        ASSERT_TRUE(dec.ok()) << clip.name;
        std::vector<uint8_t> picture;
        for (int64_t n = 0; n < dec.video().frameCount; ++n) {
          ASSERT_EQ(dec.Get(n, f, &picture), TAV_OK) << clip.name << " " << f.name << " n=" << n;
          const int64_t own = n + clip.firstFilm;
          const double whole = Psnr(picture, film[own], *system, f, -1);
          const double top = Psnr(picture, film[own], *system, f, 0);
          const double bottom = Psnr(picture, film[own], *system, f, 1);
          const bool woven = (n + 4 - clip.splitInCycle) % 4 == 0;
          const double least = 35.0 - system->allowanceDb;
          EXPECT_GE(whole, least) << clip.name << " " << f.name << " n=" << n << " woven=" << woven;
          EXPECT_GE(top, least) << clip.name << " " << f.name << " n=" << n << " woven=" << woven;
          EXPECT_GE(bottom, least)
              << clip.name << " " << f.name << " n=" << n << " woven=" << woven;
          for (int64_t other = 0; other < system->referenceFrames; ++other) {
            if (other == own) continue;
            const double p = Psnr(picture, film[other], *system, f, -1, 13);
            EXPECT_LT(p, whole) << clip.name << " " << f.name << " n=" << n << " other=" << other;
          }
        }
      }
    }
  }
}

// PSNR of one plane of two I420 pictures.
double PlanePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t offset,
                 size_t bytes) {
  double sum = 0;
  for (size_t i = offset; i < offset + bytes; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  const double mse = sum / double(bytes);
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// In I420 every film frame, the woven ones included, is its film frame in each of Y, U and V:
// the chroma rows of 4:2:0 come from one field each, so weaving two source frames gives the
// film frame's own chroma, not a blend with its neighbour's.
TEST(PulldownFilmTest, I420FramesMatchTheirFilmFramesInEveryPlane) {
  const Format& i420 = kFormats[3];
  ASSERT_EQ(i420.code, TAV_PIXEL_I420);
  for (const System* system : kSystems) {
    const std::vector<std::vector<uint8_t>> film = FilmFrames(*system, i420);
    ASSERT_EQ(static_cast<int64_t>(film.size()), system->referenceFrames);
    const size_t luma = size_t{system->width} * system->height, chroma = luma / 4;
    struct Plane {
      const char* name;
      size_t offset, bytes;
    };
    const Plane planes[] = {{"Y", 0, luma}, {"U", luma, chroma}, {"V", luma + chroma, chroma}};
    for (const Clip& clip : kClips) {
      if (clip.system != system) continue;
      Decoder dec(clip);
      ASSERT_TRUE(dec.ok()) << clip.name;
      std::vector<uint8_t> picture;
      for (int64_t n = 0; n < dec.video().frameCount; ++n) {
        ASSERT_EQ(dec.Get(n, i420, &picture), TAV_OK) << clip.name << " n=" << n;
        const bool woven = (n + 4 - clip.splitInCycle) % 4 == 0;
        for (const Plane& p : planes) {
          EXPECT_GE(PlanePsnr(picture, film[n + clip.firstFilm], p.offset, p.bytes),
                    40.0 - system->allowanceDb)
              << clip.name << " n=" << n << " woven=" << woven << " plane " << p.name;
        }
      }
    }
  }
}

// Raw DV under pulldown removal: a film frame of its own is its source frame's bytes; a split
// one cannot be woven from DV bytes.
TEST(PulldownFilmTest, RawFormatServesOwnFilmFramesOnly) {
  for (const Clip* clip : {&kClips[0], &kClips[7], &kClips[8]}) {
    ASSERT_EQ(clip->phase, 0);
    const uint32_t bytes = clip->system->frameBytes;
    const std::vector<uint8_t> file = testpaths::ReadAll(testpaths::TestData(clip->name));
    ASSERT_EQ(file.size(), size_t{bytes} * static_cast<size_t>(clip->sourceFrames));
    Decoder dec(*clip);
    ASSERT_TRUE(dec.ok()) << clip->name;
    const int64_t sources[] = {0, -1, 3, 4, 5};  // film frames 0 to 4 at phase 0
    for (int64_t n = 0; n < 5; ++n) {
      std::vector<uint8_t> buffer(bytes, 0);
      uint32_t size = bytes, format = TAV_PIXEL_RAW_DV, info = 0xFF;
      const uint32_t result = dec->GetVideoFrame(n, buffer.data(), &size, &format, &info);
      EXPECT_EQ(info, 0u) << clip->name << " n=" << n;
      if (sources[n] < 0) {
        EXPECT_EQ(result, TAV_E_WEAVE_FORMAT) << clip->name << " n=" << n;
        EXPECT_EQ(std::memcmp(buffer.data(), file.data() + bytes, bytes), 0);  // source 1
        continue;
      }
      ASSERT_EQ(result, TAV_OK) << clip->name << " n=" << n;
      EXPECT_EQ(std::memcmp(buffer.data(), file.data() + sources[n] * bytes, bytes), 0)
          << clip->name << " n=" << n;
    }
  }
}

}  // namespace
