// Audio end to end through the real engine: any sample-accurate range, and every frame in
// frame mode, equals the same slice of ffmpeg's decode of the whole file; 44.1 and 32 kHz
// streams written by the fixture writer come out sample for sample; channel conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/support/dv_fixture_writer.h"
#include "tests/support/ffmpeg_reference.h"
#include "tests/support/test_paths.h"

namespace {

// A probed decoder on a file, released at the end of the scope.
class Decoder {
 public:
  explicit Decoder(const std::string& path) {
    TAV_OPEN_MODE mode = {};
    CTavRawDvDecode* dec = nullptr;
    if (TavCreateRawDvDecode(&dec, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                             TAV_REPEAT_PATTERN_NONE) != TAV_OK) {
      return;
    }
    dec_ = static_cast<CTavRawDvDecodeImpl*>(dec);
    TAV_STREAM_INFO* info = nullptr;
    probe_ = dec_->GetStreamInfo(&info);
    if (probe_ == TAV_OK) {
      if (info->audioStreams.size() > 0) {
        channels_ = info->audioStreams[0]->channels;
        rate_ = info->audioStreams[0]->sampleRate;
      }
      dec_->ReleaseStreamInfo(info);
    }
  }
  ~Decoder() {
    if (dec_ != nullptr) dec_->Release();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return dec_ != nullptr && probe_ == TAV_OK && channels_ != 0; }
  CTavRawDvDecodeImpl* operator->() const { return dec_; }
  uint32_t channels() const { return channels_; }
  uint32_t rate() const { return rate_; }

  // n samples at p with c output channels; the result code in *code.
  std::vector<int16_t> Range(int64_t p, uint32_t n, uint32_t c, uint32_t* code) {
    std::vector<int16_t> out(static_cast<size_t>(n) * c);
    uint32_t bytes = static_cast<uint32_t>(out.size() * 2);
    *code = dec_->GetAudio(p, n, reinterpret_cast<uint8_t*>(out.data()), &bytes, c, 0, true);
    out.resize(bytes / 2);
    return out;
  }
  // The frame holding p, in frame mode.
  std::vector<int16_t> Frame(int64_t p, uint32_t c, uint32_t* code) {
    std::vector<int16_t> out(static_cast<size_t>(kDvMaxSamplesPerFrame) * c);
    uint32_t bytes = static_cast<uint32_t>(out.size() * 2);
    *code = dec_->GetAudio(p, 0, reinterpret_cast<uint8_t*>(out.data()), &bytes, c, 0, false);
    out.resize(bytes / 2);
    return out;
  }

 private:
  CTavRawDvDecodeImpl* dec_ = nullptr;
  uint32_t probe_ = 1;
  uint32_t channels_ = 0;
  uint32_t rate_ = 0;
};

// A longer clip: the test file repeated, so that ranges cross block boundaries.
std::string Repeated(const std::string& name, int times) {
  const std::vector<uint8_t> once = testpaths::ReadAll(testpaths::TestData(name));
  std::vector<uint8_t> all;
  for (int t = 0; t < times; ++t) all.insert(all.end(), once.begin(), once.end());
  std::string path = testpaths::Scratch("audio_x" + std::to_string(times) + "_" + name);
  testpaths::WriteAll(path, all);
  return path;
}

std::vector<int16_t> Reference(const std::string& path) {
  const std::vector<uint8_t> bytes = ffref::DecodeAudio(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// A 16-bit sample value other than 0x8000, which DV reserves to mark a damaged sample.
uint16_t Valid16(uint64_t v) {
  const uint16_t w = static_cast<uint16_t>(v % 65535);
  return w >= 0x8000 ? static_cast<uint16_t>(w + 1) : w;
}

int16_t Mean(int16_t a, int16_t b) {
  const int32_t sum = a + b;
  return static_cast<int16_t>(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2));
}

struct ClipCase {
  std::string path;
  int64_t blockSamples;  // samples of one audio block (0: the clip is shorter than one)
};

std::vector<ClipCase> Clips() {
  return {{Repeated("ntsc_48k.dv", 3), 48048},
          {Repeated("pal_48k.dv", 3), 48000},
          {testpaths::Sample("jj_dv-toolbox_sony_good_quality.dv"), 0}};  // 32 kHz, 12-bit
}

TEST(AudioVsFfmpegTest, AnyRangeEqualsTheSameSliceOfFfmpeg) {
  for (const ClipCase& clip : Clips()) {
    const std::vector<int16_t> ref = Reference(clip.path);
    Decoder dec(clip.path);
    ASSERT_TRUE(dec.ok()) << clip.path;
    ASSERT_EQ(dec.channels(), 2u);
    const int64_t total = static_cast<int64_t>(ref.size() / 2);
    ASSERT_GT(total, 4000) << clip.path;

    struct Range {
      int64_t p;
      uint32_t n;
    };
    std::vector<Range> ranges = {{0, 1},
                                 {0, 4096},
                                 {1599, 4},
                                 {1600, 3},
                                 {3201, 1700},
                                 {total - 1, 1},
                                 {total - 4096, 4096},
                                 {0, static_cast<uint32_t>(total)}};
    if (clip.blockSamples != 0) {
      ranges.push_back({clip.blockSamples - 1, 2});
      ranges.push_back({clip.blockSamples - 3000, 6000});
      ranges.push_back({2 * clip.blockSamples - 1, 1});
      ranges.push_back({2 * clip.blockSamples, 1});
    }
    std::mt19937 rng(11);
    for (int t = 0; t < 60; ++t) {
      const int64_t p = std::uniform_int_distribution<int64_t>(0, total - 1)(rng);
      const int64_t room = std::min<int64_t>(total - p, 10000);
      ranges.push_back(
          {p, static_cast<uint32_t>(std::uniform_int_distribution<int64_t>(0, room)(rng))});
    }
    for (const Range& r : ranges) {
      uint32_t code = 0;
      const std::vector<int16_t> got = dec.Range(r.p, r.n, 2, &code);
      ASSERT_EQ(code, TAV_OK) << clip.path << " p=" << r.p << " n=" << r.n;
      ASSERT_EQ(got.size(), static_cast<size_t>(r.n) * 2) << clip.path << " p=" << r.p;
      ASSERT_TRUE(std::equal(got.begin(), got.end(), ref.begin() + r.p * 2))
          << clip.path << " p=" << r.p << " n=" << r.n;
    }

    // Past the end: the samples up to the end, then nothing.
    uint32_t code = 0;
    std::vector<int16_t> tail = dec.Range(total - 10, 100, 2, &code);
    EXPECT_EQ(code, TAV_E_AUDIO_RANGE);
    ASSERT_EQ(tail.size(), 20u);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), ref.end() - 20));
    EXPECT_TRUE(dec.Range(total, 1, 2, &code).empty());
    EXPECT_EQ(code, TAV_E_AUDIO_RANGE);
  }
}

TEST(AudioVsFfmpegTest, FrameModeDeliversEachFrameAsFfmpegDoes) {
  for (const ClipCase& clip : Clips()) {
    const std::vector<int16_t> ref = Reference(clip.path);
    Decoder dec(clip.path);
    ASSERT_TRUE(dec.ok()) << clip.path;
    const int64_t frames = dec->frameCount;
    const int64_t num = dec->streamParam.frameRateNum, den = dec->streamParam.frameRateDen;
    size_t offset = 0;
    for (int64_t f = 0; f < frames; ++f) {
      // The first position that frame mode maps to frame f.
      const int64_t p = (f * den * dec.rate() + num - 1) / num;
      uint32_t code = 0;
      const std::vector<int16_t> got = dec.Frame(p, 2, &code);
      ASSERT_EQ(code, TAV_OK) << clip.path << " frame=" << f;
      ASSERT_LE(offset + got.size(), ref.size()) << clip.path << " frame=" << f;
      ASSERT_TRUE(
          std::equal(got.begin(), got.end(), ref.begin() + static_cast<std::ptrdiff_t>(offset)))
          << clip.path << " frame=" << f;
      offset += got.size();
    }
    EXPECT_EQ(offset, ref.size()) << clip.path;
  }
}

TEST(AudioVsFfmpegTest, ConversionsSampleBySample) {
  const std::string path = Repeated("ntsc_48k.dv", 2);
  // A right channel unlike the left, so that a down-mix shows.
  std::vector<uint8_t> bytes = testpaths::ReadAll(path);
  dvfixture::RewriteAudio(&bytes, false, dvfixture::AudioFormat{},
                          [](uint32_t, uint32_t ch, uint64_t pos) {
                            return Valid16(ch == 0 ? pos * 37 : 65535 - (pos * 101) % 65536);
                          });
  const std::string mixed = testpaths::Scratch("audio_conversion.dv");
  testpaths::WriteAll(mixed, bytes);
  const std::vector<int16_t> ref = Reference(mixed);
  const int64_t p = 48048 - 2500;
  const uint32_t n = 5000;

  Decoder dec(mixed);
  ASSERT_TRUE(dec.ok());
  uint32_t code = 1;
  const std::vector<int16_t> mono = dec.Range(p, n, 1, &code);
  ASSERT_EQ(code, TAV_OK);
  ASSERT_EQ(mono.size(), n);
  for (uint32_t k = 0; k < n; ++k) {
    const size_t at = static_cast<size_t>(p + k) * 2;
    ASSERT_EQ(mono[k], Mean(ref[at], ref[at + 1])) << "k=" << k;
  }
  const std::vector<int16_t> monoFrame = dec.Frame(1602 * 3, 1, &code);
  ASSERT_EQ(code, TAV_OK);
  ASSERT_GT(monoFrame.size(), 1500u);

  // A one-channel view of the same stream (its first channel), widened back to two.
  for (uint32_t* channels : {&dec->audio[0].audioChannels, &dec->streamParam.audio[0].channels,
                             &dec->audioSourceParam.channels}) {
    *channels = 1;
  }
  dec->audio[0].audioBytesPerSample = 2;
  dec->audioSourceParam.channelLayout = TAV_CHANNEL_LAYOUT_MONO;
  dec->ReleaseBuffers(2, 1);
  const std::vector<int16_t> stereo = dec.Range(p, n, 2, &code);
  ASSERT_EQ(code, TAV_OK);
  ASSERT_EQ(stereo.size(), static_cast<size_t>(n) * 2);
  for (uint32_t k = 0; k < n; ++k) {
    const int16_t left = ref[static_cast<size_t>(p + k) * 2];
    ASSERT_EQ(stereo[2 * k], left) << "k=" << k;
    ASSERT_EQ(stereo[2 * k + 1], left) << "k=" << k;
  }
}

struct RateCase {
  bool pal;
  uint32_t rate;
  int repeats;  // of the 30- or 25-frame clip
};

uint16_t RateValue(uint32_t, uint32_t ch, uint64_t pos) {
  return Valid16(pos * 7 + ch * 20000 + pos / 977);
}

// Where the ranges start: the first and last samples, just before every block boundary, the
// ends of a 44.1 kHz clip's first ten-block group, and random places.
std::vector<int64_t> RangeStarts(const RateCase& c, int64_t total) {
  std::vector<int64_t> starts = {0, total - 1, total - 3000};
  const int64_t block = c.pal ? c.rate : c.rate == 44100 ? 44144 : 32032;
  for (int64_t b = 1; b * block < total; ++b) starts.push_back(b * block - 2);
  if (!c.pal && c.rate == 44100) {
    starts.push_back(441440);  // the last sample of the first ten-block group
    starts.push_back(441441);
  }
  std::mt19937 rng(c.rate);
  for (int t = 0; t < 30; ++t)
    starts.push_back(std::uniform_int_distribution<int64_t>(0, total - 1)(rng));
  return starts;
}

// Up to 2500 samples from p on, each the one the fixture wrote.
void ExpectRange(Decoder& dec, const std::string& path, int64_t p, int64_t total) {
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(total - p, 2500));
  uint32_t code = 0;
  const std::vector<int16_t> got = dec.Range(p, n, 2, &code);
  ASSERT_EQ(code, TAV_OK) << path << " p=" << p;
  ASSERT_EQ(got.size(), static_cast<size_t>(n) * 2);
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(static_cast<uint16_t>(got[2 * k + ch]),
                RateValue(0, ch, static_cast<uint64_t>(p) + k))
          << path << " p=" << p << " k=" << k << " ch=" << ch;
    }
  }
}

TEST(AudioFixtureRatesTest, OtherRatesComeOutSampleForSample) {
  // 44.1 kHz at 525/60 needs a whole ten-block group (300 frames) and a bit more.
  const RateCase cases[] = {
      {false, 44100, 11}, {false, 32000, 3}, {true, 44100, 3}, {true, 32000, 3}};
  for (const RateCase& c : cases) {
    const std::string base = c.pal ? "pal_48k.dv" : "ntsc_48k.dv";
    std::vector<uint8_t> bytes = testpaths::ReadAll(Repeated(base, c.repeats));
    dvfixture::AudioFormat format;
    format.sampleRate = c.rate;
    const std::vector<uint32_t> counts = dvfixture::RewriteAudio(&bytes, c.pal, format, RateValue);
    const std::string path =
        testpaths::Scratch("audio_" + std::to_string(c.rate) + (c.pal ? "_pal.dv" : "_ntsc.dv"));
    testpaths::WriteAll(path, bytes);
    int64_t total = 0;
    for (uint32_t n : counts) total += n;

    Decoder dec(path);
    ASSERT_TRUE(dec.ok()) << path;
    ASSERT_EQ(dec.rate(), c.rate) << path;
    for (const int64_t p : RangeStarts(c, total)) {
      ASSERT_NO_FATAL_FAILURE(ExpectRange(dec, path, p, total));
    }
  }
}

}  // namespace
