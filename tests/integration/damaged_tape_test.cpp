// Damaged tape, as the damage maker (tests/data/dv_damage.py) makes it in frames 2 and 4 of
// clips of both systems and of a real capture: every frame is served, the same in any order of
// requests with or without read-ahead, and the damaged frames come closer to the clean decode
// than ffmpeg's do to its own (luma PSNR); clean files conceal nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <dirent.h>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVDV_TAPE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVDV_TAPE_SANITIZED 1
#endif
#endif
#ifndef TAVDV_TAPE_SANITIZED
#define TAVDV_TAPE_SANITIZED 0
#endif

namespace {

using session::Decoder;
using session::Picture;

constexpr int64_t kDamagedFrames[] = {2, 4};

struct TapeCase {
  const char* source;  // the clean file: made (testdata) or real (tests/data/real)
  bool real;
  const char* kind;  // dv_damage.py's
  double floor;      // dB our PSNR reaches at least (what the concealment of the kind gives)
};

// Our PSNR must also lead ffmpeg's by this much.
constexpr double kMargin = 1.0;

const TapeCase kCases[] = {
    {"interlaced_ntsc", false, "sta", 45},
    {"interlaced_ntsc", false, "noise", 33},
    {"interlaced_ntsc", false, "header", 0},
    {"interlaced_ntsc", false, "dropout", 25},
    {"interlaced_pal", false, "sta", 38},
    {"interlaced_pal", false, "noise", 31},
    {"interlaced_pal", false, "header", 0},
    {"interlaced_pal", false, "dropout", 24},
    {"dvcpro_pal", false, "sta", 38},
    {"dvcpro_pal", false, "dropout", 24},
    {"jj_dv-toolbox_sony_good_quality", true, "sta", 38},
    {"jj_dv-toolbox_sony_good_quality", true, "noise", 30},
};

void PrintTo(const TapeCase& c, std::ostream* os) { *os << c.source << "_" << c.kind; }

std::string SourcePath(const TapeCase& c) {
  return c.real ? testpaths::Sample(std::string(c.source) + ".dv")
                : testpaths::TestData(std::string(c.source) + ".dv");
}

std::string DamagedPath(const TapeCase& c) {
  return testpaths::TestData(std::string("damaged/tape/") + c.source + "_" + c.kind + ".dv");
}

uint32_t Height(const Decoder& d) { return d.video().imageHeight; }

// Our luma: the Y plane of I420.
std::vector<uint8_t> OurLuma(const Picture& p, uint32_t height) {
  return std::vector<uint8_t>(p.bytes.begin(), p.bytes.begin() + 720 * height);
}

// ffmpeg's luma (the Y plane of a YUV format: gray would stretch the limited range) of every
// frame as a host iterating its output gets them: frame k of the output stands for frame k of
// the file (its demuxer drops a frame whose header blocks are garbage, and the rest come one
// place early); frames missing at the end are the last one held.
std::vector<std::vector<uint8_t>> FfmpegLuma(const std::string& path, int64_t frames,
                                             uint32_t height) {
  const std::vector<uint8_t> raw = ffref::DecodeVideo(path, "yuv444p");
  const size_t plane = 720u * height;
  std::vector<std::vector<uint8_t>> luma;
  for (size_t at = 0; at + 3 * plane <= raw.size(); at += 3 * plane) {
    luma.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                      raw.begin() + static_cast<std::ptrdiff_t>(at + plane));
  }
  while (!luma.empty() && static_cast<int64_t>(luma.size()) < frames) luma.push_back(luma.back());
  return luma;
}

double SquareError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double e = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    e += d * d;
  }
  return e;
}

double Psnr(double square, double samples) {
  return square == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * samples / square);
}

class DamagedTapeTest : public ::testing::TestWithParam<TapeCase> {};

TEST_P(DamagedTapeTest, EveryFrameServedTheSameInAnyOrderCloserThanFfmpeg) {
  const TapeCase& c = GetParam();
  Decoder ahead(DamagedPath(c), 0);  // sequential hint: reads ahead
  Decoder random(DamagedPath(c), 1);
  Decoder clean(SourcePath(c), 1);
  ASSERT_EQ(ahead.Probe(), 0u) << DamagedPath(c);
  ASSERT_EQ(random.Probe(), 0u);
  ASSERT_EQ(clean.Probe(), 0u);
  const int64_t frames = ahead.video().frameCount;
  const uint32_t height = Height(ahead);
  ASSERT_GE(frames, 5);

  std::vector<Picture> inOrder;
  for (int64_t n = 0; n < frames; ++n) inOrder.push_back(ahead.Frame(n, TAV_PIXEL_I420));
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t n = (i * 3 + 2) % frames;  // 2, 5, 3, 0, ... for 6 frames: all, jumbled
    const Picture p = random.Frame(n, TAV_PIXEL_I420);
    const bool dropout = std::string(c.kind) == "dropout" &&
                         std::find(std::begin(kDamagedFrames), std::end(kDamagedFrames), n) !=
                             std::end(kDamagedFrames);
    EXPECT_EQ(p.code, dropout ? static_cast<uint32_t>(TAV_W_ENGINE_VIDEO_CONCEALED) : 0u)
        << "frame " << n;
    EXPECT_EQ(p.code, inOrder[n].code) << "frame " << n;
    EXPECT_EQ(p.info, inOrder[n].info) << "frame " << n;
    EXPECT_TRUE(p.bytes == inOrder[n].bytes) << "frame " << n << " differs by order";
  }

  const auto theirDamaged = FfmpegLuma(DamagedPath(c), frames, height);
  const auto theirClean = FfmpegLuma(SourcePath(c), frames, height);
  ASSERT_EQ(static_cast<int64_t>(theirDamaged.size()), frames);
  ASSERT_EQ(static_cast<int64_t>(theirClean.size()), frames);
  double ours = 0;
  double theirs = 0;
  for (int64_t n : kDamagedFrames) {
    ours +=
        SquareError(OurLuma(inOrder[n], height), OurLuma(clean.Frame(n, TAV_PIXEL_I420), height));
    theirs += SquareError(theirDamaged[n], theirClean[n]);
  }
  const double samples = 720.0 * height * std::size(kDamagedFrames);
  const double ourPsnr = Psnr(ours, samples);
  const double theirPsnr = Psnr(theirs, samples);
  EXPECT_GE(ourPsnr, theirPsnr + kMargin) << "ours " << ourPsnr << " dB, ffmpeg " << theirPsnr;
  EXPECT_GE(ourPsnr, c.floor) << "the concealment of " << c.kind << " got worse";
  if (std::string(c.kind) == "dropout") {
    for (int64_t n : kDamagedFrames) {
      EXPECT_TRUE(inOrder[n].bytes == clean.Frame(n - 1, TAV_PIXEL_I420).bytes)
          << "dropout frame " << n << " is not the frame before it";
    }
  }
  if (std::string(c.kind) == "header") {
    EXPECT_EQ(ours, 0.0) << "damaged headers changed the picture";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedTapeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TapeCase>& param) {
                           std::string name = std::string(param.param.source).substr(0, 15) + "_" +
                                              param.param.kind;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Frames of the scene corpora that carry dropouts on purpose (their truth lists them).
bool Intended(const std::string& path, int64_t n) {
  const std::string truth = path.substr(0, path.size() - 3) + ".truth";
  if (!testpaths::Exists(truth)) return false;
  const std::vector<uint8_t> bytes = testpaths::ReadAll(truth);
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  while ((at = text.find("damaged ", at)) != std::string::npos) {
    long long first = 0;
    long long last = 0;
    if (std::sscanf(text.c_str() + at, "damaged %lld %lld", &first, &last) == 2 && n >= first &&
        n <= last) {
      return true;
    }
    at += 8;
  }
  return false;
}

// Every clean made file and real sample, every frame (every 8th under the sanitizers): no
// macroblock concealed, nothing taken from the frame before.
TEST(CleanTapeTest, ConcealsNothing) {
  std::vector<std::string> files;
  const std::string folder = testpaths::TestData("");
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 3 && name.compare(name.size() - 3, 3, ".dv") == 0) {
        files.push_back(folder + "/" + name);
      }
    }
    closedir(dir);
  }
  // The real samples but the two whose video is damaged: a head clog, and a capture whose
  // first frame lacks two DIF sequences.
  for (const char* name :
       {"jj_dv-toolbox_sony_good_quality.dv", "jj_video-tools_sony_perfect.dv",
        "jj_video-tools_sony_drop_frame.dv", "jj_video-tools_sony_subcode_errors.dv",
        "mipops_BAVC2000005.dv.no_pack.full_conceal_aud.dv", "qtavplayer_shots0000.dv"}) {
    files.push_back(testpaths::Sample(name));
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 30u);
  const int64_t step = TAVDV_TAPE_SANITIZED ? 8 : 1;
  size_t decoded = 0;
  for (const std::string& path : files) {
    Decoder dec(path, 0);
    if (dec.created() != 0 || dec.Probe() != 0) continue;  // kinds not served (100 Mb/s)
    for (int64_t n = 0; n < dec.video().frameCount; n += step) {
      if (Intended(path, n)) continue;
      const Picture p = dec.Frame(n, TAV_PIXEL_YUY2);
      ASSERT_EQ(p.code, 0u) << path << " frame " << n;
      ASSERT_EQ(p.info >> TAV_DECODE_INFO_LOST_SHIFT, 0u) << path << " frame " << n;
      ASSERT_EQ(p.info & (TAV_DECODE_INFO_FROM_PREVIOUS | TAV_DECODE_INFO_WHOLE_FRAME), 0u)
          << path << " frame " << n;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, TAVDV_TAPE_SANITIZED ? 400u : 3000u);
}

}  // namespace

// The real head-clog sample: three macroblocks in five carry the deck's own concealment (STA
// 1010, codes of another frame whose overflow no longer fits the segment). Decoded as the deck
// left it, it is the picture ffmpeg shows (a red buoy on the water, no checkerboard), and only
// a few macroblocks need concealing.
TEST(RealHeadClogTest, DecodesAsTheDeckConcealedIt) {
  const std::string path = testpaths::Sample("jj_video-tools_sony_head_clog.dv");
  Decoder dec(path, 1);
  ASSERT_EQ(dec.Probe(), 0u);
  const Picture p = dec.Frame(0, TAV_PIXEL_I420);
  ASSERT_EQ(p.code, 0u);
  EXPECT_LT(p.info >> TAV_DECODE_INFO_LOST_SHIFT, 135u) << "most of the frame concealed";
  const std::vector<std::vector<uint8_t>> theirs = FfmpegLuma(path, 1, 480);
  ASSERT_EQ(theirs.size(), 1u);
  const double psnr = Psnr(SquareError(OurLuma(p, 480), theirs[0]), 720.0 * 480);
  EXPECT_GT(psnr, 40.0) << "our picture of the head clog is not ffmpeg's";
}
