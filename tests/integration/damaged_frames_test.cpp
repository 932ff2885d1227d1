// Files with damage inside: each damaged file of tests/data/make_damaged_dv.sh opens and probes
// like the good base.dv, its damaged frames get the documented codes without a write past the
// host's buffer, and every frame and every sample outside the damage comes out exactly as from
// base.dv. The damage sits in the first audio block (frames 0-29), so the second block
// (frames 30-59) must be untouched in sample-accurate audio too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/test_paths.h"

namespace {

using session::Decoder;

std::string Damaged(const std::string& name) { return testpaths::TestData("damaged/" + name); }

constexpr int64_t kBaseFrames = 60;
constexpr int64_t kBlockFrames = 30;
constexpr uint32_t kAllFormats[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// Which frame of base.dv a damaged frame's picture equals.
enum class Picture {
  kDamaged,  // none: the damage shows (concealed)
  kOwn,      // its own: the damage spared the video
  kBefore,   // the last good one before the damage: nothing of the frame could be read
};

struct DamageCase {
  const char* file;
  int64_t firstDamaged;  // damaged frames, inclusive
  int64_t lastDamaged;
  int64_t frameCount;          // what the probe counts
  uint32_t videoCode;          // GetVideoFrame on a damaged frame, every picture format
  uint32_t rawCode;            // GetVideoFrame in format 7
  Picture picture;             // what the damaged frames show
  uint32_t frameAudioCode;     // frame-mode GetAudio on a damaged frame
  uint32_t accurateAudioCode;  // sample-accurate GetAudio over the whole file
  bool audioSilent;            // the damaged frames' span of sample-accurate audio is silence
  bool audioEqual;             // all sample-accurate audio equals base.dv's
};

// The documented results (see the table in make_damaged_dv.sh).
const DamageCase kCases[] = {
    {"video_bit_flips.dv", 7, 7, 60, 0, 0, Picture::kDamaged, 0, 0, false, true},
    {"audio_pack_flips.dv", 7, 7, 60, 0, 0, Picture::kOwn, TAV_E_ENGINE_NO_AUDIO,
     TAV_W_AUDIO_SILENCE, true, false},
    {"audio_sample_flips.dv", 7, 7, 60, 0, 0, Picture::kOwn, 0, 0, false, false},
    {"header_flips.dv", 7, 7, 60, 0, 0, Picture::kOwn, 0, 0, false, true},
    {"pal_frame_inside.dv", 7, 7, 60, TAV_E_ENGINE_SYSTEM_MISMATCH, TAV_E_ENGINE_SYSTEM_MISMATCH,
     Picture::kDamaged, TAV_E_ENGINE_NO_AUDIO, TAV_W_AUDIO_SILENCE, true, false},
    {"zeroed_frames.dv", 7, 8, 60, TAV_W_ENGINE_VIDEO_CONCEALED, TAV_E_ENGINE_NOT_DV,
     Picture::kBefore, TAV_E_ENGINE_NO_AUDIO, TAV_W_AUDIO_SILENCE, true, false},
    {"truncated_mid_frame.dv", 10, 10, 10, TAV_E_VIDEO_READ, TAV_E_VIDEO_READ, Picture::kDamaged,
     TAV_E_READ, TAV_E_AUDIO_RANGE, false, true},
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.file; }

std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.find('.'));
  std::string out;
  bool upper = true;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return out;
}

// The undamaged file, probed once: its per-frame sample counts and whole-file audio.
class Base {
 public:
  static Base& Get() {
    static Base base;
    return base;
  }
  Decoder& decoder() { return *decoder_; }
  int64_t FirstSample(int64_t frame) const {
    int64_t s = 0;
    for (int64_t f = 0; f < frame; ++f) s += counts_[f];
    return s;
  }
  const session::Audio& all() const { return all_; }
  const std::vector<uint32_t>& counts() const { return counts_; }

 private:
  Base() : decoder_(new Decoder(Damaged("base.dv"))) {
    if (decoder_->created() != 0 || decoder_->Probe() != 0) return;
    for (int64_t f = 0; f < kBaseFrames; ++f) {
      // Frame mode delivers the frame's own samples; a position 1 past the frame's nominal
      // start (f x 1601.6) lies in frame f.
      const session::Audio a = decoder_->Samples(f * 48048 / 30 + 1, 0, 2, 0, false);
      counts_.push_back(a.bytes / 4);
    }
    // The samples the frames carry (the record's totalSamples is the nominal count).
    all_ = decoder_->Samples(0, static_cast<uint32_t>(FirstSample(kBaseFrames)), 2, 0, true);
  }
  std::unique_ptr<Decoder> decoder_;
  std::vector<uint32_t> counts_;
  session::Audio all_;
};

class DamagedFramesTest : public ::testing::TestWithParam<DamageCase> {
 protected:
  void SetUp() override {
    Base& base = Base::Get();
    ASSERT_EQ(base.decoder().created(), 0u) << "base.dv";
    ASSERT_NE(base.decoder().info(), nullptr) << "base.dv does not probe";
    ASSERT_EQ(base.all().code, 0u) << "base.dv audio";
    ASSERT_EQ(base.counts().size(), static_cast<size_t>(kBaseFrames));
    dec_.reset(new Decoder(Damaged(GetParam().file)));
    ASSERT_EQ(dec_->created(), 0u);
    ASSERT_EQ(dec_->Probe(), 0u);
  }
  bool IsDamaged(int64_t n) const {
    return n >= GetParam().firstDamaged && n <= GetParam().lastDamaged;
  }
  std::unique_ptr<Decoder> dec_;
};

TEST_P(DamagedFramesTest, ProbesLikeTheGoodFile) {
  const DamageCase& c = GetParam();
  const TAV_VIDEO_STREAM_INFO& v = dec_->video();
  const TAV_VIDEO_STREAM_INFO& b = Base::Get().decoder().video();
  EXPECT_EQ(v.frameCount, c.frameCount);
  EXPECT_EQ(v.is625, 0u);
  EXPECT_EQ(v.imageWidth, b.imageWidth);
  EXPECT_EQ(v.imageHeight, b.imageHeight);
  EXPECT_EQ(v.frameRateNum, b.frameRateNum);
  ASSERT_EQ(dec_->info()->audioStreams.size(), 1u);
  EXPECT_EQ(dec_->info()->audioStreams[0]->sampleRate, 48000u);
}

TEST_P(DamagedFramesTest, DamagedFramesGetTheirCodeInEveryFormat) {
  const DamageCase& c = GetParam();
  for (int64_t n = c.firstDamaged; n <= c.lastDamaged; ++n) {
    for (uint32_t format : kAllFormats) {
      const session::Picture p = dec_->Frame(n, format);
      const bool raw = format == TAV_PIXEL_RAW_DV;
      EXPECT_EQ(p.code, raw ? c.rawCode : c.videoCode) << "frame=" << n << " format=" << format;
      EXPECT_TRUE(p.guardIntact) << "written past the buffer: frame=" << n << " format=" << format;
      if (p.code != 0 && raw) {
        EXPECT_TRUE(p.untouched) << "refused raw frame was copied: frame=" << n;
      }
      if (p.code == TAV_E_VIDEO_READ) {
        EXPECT_TRUE(p.untouched) << "unreadable frame wrote the buffer: format=" << format;
      }
      if (c.picture != Picture::kDamaged && !raw) {
        const int64_t shown = c.picture == Picture::kOwn ? n : c.firstDamaged - 1;
        EXPECT_EQ(p.bytes, Base::Get().decoder().Frame(shown, format).bytes)
            << "frame=" << n << " format=" << format << " should show base frame " << shown;
      }
      if (p.code == TAV_W_ENGINE_VIDEO_CONCEALED) {
        EXPECT_EQ(p.info & (TAV_DECODE_INFO_CONCEALED | TAV_DECODE_INFO_WHOLE_FRAME),
                  TAV_DECODE_INFO_CONCEALED | TAV_DECODE_INFO_WHOLE_FRAME)
            << "frame=" << n;
        EXPECT_EQ(p.info >> TAV_DECODE_INFO_LOST_SHIFT, 1350u) << "frame=" << n;
      }
    }
    std::vector<uint8_t> raw(120000);
    const uint32_t rawCode = dec_->get()->ReadRawFrame(n, raw.data());
    EXPECT_EQ(rawCode, n < c.frameCount ? 0u : static_cast<uint32_t>(TAV_E_READ)) << "frame=" << n;
  }
}

TEST_P(DamagedFramesTest, FramesOutsideTheDamageEqualTheGoodFile) {
  const DamageCase& c = GetParam();
  Decoder& base = Base::Get().decoder();
  const int64_t frames[] = {0, c.firstDamaged - 1, c.lastDamaged + 1, kBlockFrames,
                            c.frameCount - 1};
  for (int64_t n : frames) {
    if (n < 0 || n >= c.frameCount || IsDamaged(n)) continue;
    for (uint32_t format : {TAV_PIXEL_UYVY, TAV_PIXEL_BGR24}) {
      const session::Picture p = dec_->Frame(n, format);
      const session::Picture q = base.Frame(n, format);
      ASSERT_EQ(p.code, q.code) << "frame=" << n << " format=" << format;
      EXPECT_EQ(p.info, q.info) << "frame=" << n;
      EXPECT_TRUE(p.bytes == q.bytes) << "frame=" << n << " format=" << format;
    }
  }
}

TEST_P(DamagedFramesTest, FrameModeAudioOutsideTheDamageEqualsTheGoodFile) {
  const DamageCase& c = GetParam();
  Decoder& base = Base::Get().decoder();
  for (int64_t n = 0; n < kBaseFrames; ++n) {
    const int64_t position = n * 48048 / 30 + 1;  // a sample inside frame n
    const session::Audio a = dec_->Samples(position, 0, 2, 0, false);
    EXPECT_TRUE(a.guardIntact) << "frame=" << n;
    if (n >= c.frameCount && !IsDamaged(n)) continue;  // past the end of a truncated file
    if (IsDamaged(n)) {
      EXPECT_EQ(a.code, c.frameAudioCode) << "frame=" << n;
      continue;
    }
    const session::Audio b = base.Samples(position, 0, 2, 0, false);
    ASSERT_EQ(a.code, b.code) << "frame=" << n;
    EXPECT_EQ(a.bytes, b.bytes) << "frame=" << n;
    EXPECT_TRUE(a.data == b.data) << "frame=" << n;
  }
}

TEST_P(DamagedFramesTest, SampleAccurateAudioOutsideTheDamageEqualsTheGoodFile) {
  const DamageCase& c = GetParam();
  Base& base = Base::Get();
  const int64_t total = base.FirstSample(kBaseFrames);
  const session::Audio a = dec_->Samples(0, static_cast<uint32_t>(total), 2, 0, true);
  EXPECT_EQ(a.code, c.accurateAudioCode);
  EXPECT_TRUE(a.guardIntact);
  const std::vector<uint8_t>& good = base.all().data;
  // Before the damage: byte for byte.
  const size_t before = static_cast<size_t>(base.FirstSample(c.firstDamaged)) * 4;
  ASSERT_GE(a.data.size(), before);
  EXPECT_TRUE(std::equal(good.begin(), good.begin() + before, a.data.begin()))
      << "audio before frame " << c.firstDamaged << " differs";
  if (c.frameCount < kBaseFrames) {
    // A truncated file delivers up to its end, and that part equals the good file.
    EXPECT_EQ(a.bytes, static_cast<uint32_t>(base.FirstSample(c.frameCount)) * 4);
    EXPECT_TRUE(std::equal(a.data.begin(), a.data.end(), good.begin()));
    return;
  }
  ASSERT_EQ(a.data.size(), good.size());
  if (c.audioEqual) {
    EXPECT_TRUE(a.data == good) << "audio differs although the damage is not in the audio";
    return;
  }
  // From the next block on: byte for byte (the block timing puts it at its exact place).
  const size_t nextBlock = static_cast<size_t>(base.FirstSample(kBlockFrames)) * 4;
  EXPECT_TRUE(std::equal(good.begin() + nextBlock, good.end(), a.data.begin() + nextBlock))
      << "audio of the next block differs";
  if (c.audioSilent) {
    // Each damaged frame is credited at least the smallest count a frame has (1600).
    const size_t silentEnd =
        before + static_cast<size_t>(c.lastDamaged - c.firstDamaged + 1) * 1600 * 4;
    for (size_t i = before; i < silentEnd; ++i) {
      ASSERT_EQ(a.data[i], 0) << "no silence at byte " << i;
    }
  } else {
    EXPECT_FALSE(std::equal(good.begin() + before, good.begin() + before + 1600 * 4,
                            a.data.begin() + before))
        << "the damaged samples came out undamaged";
  }
}

// A range that starts inside a damaged frame gets the same result whether or not an earlier
// request taught the decoder that frame's sample count: first in a fresh decoder, then after
// the whole file was read once.
TEST_P(DamagedFramesTest, AudioStartingInTheDamageDoesNotDependOnHistory) {
  const DamageCase& c = GetParam();
  for (int64_t n = c.firstDamaged; n <= c.lastDamaged; ++n) {
    const int64_t start = Base::Get().FirstSample(n) + 100;
    Decoder fresh(Damaged(c.file));
    ASSERT_EQ(fresh.Probe(), 0u);
    const session::Audio first = fresh.Samples(start, 100, 2, 0, true);
    static_cast<void>(fresh.Samples(0, 48048, 2, 0, true));  // learns every count
    const session::Audio again = fresh.Samples(start, 100, 2, 0, true);
    EXPECT_EQ(first.code, c.accurateAudioCode) << "frame=" << n;
    EXPECT_EQ(again.code, c.accurateAudioCode) << "frame=" << n;
    EXPECT_EQ(first.bytes, again.bytes) << "frame=" << n;
    EXPECT_TRUE(first.data == again.data) << "frame=" << n;
    if (c.audioSilent) {
      ASSERT_EQ(first.bytes, 400u) << "frame=" << n;
      EXPECT_TRUE(
          std::all_of(first.data.begin(), first.data.end(), [](uint8_t b) { return b == 0; }))
          << "frame=" << n;
    }
  }
}

TEST_P(DamagedFramesTest, SceneScanOverTheWholeFileCompletes) {
  const DamageCase& c = GetParam();
  uint32_t status = 0;
  uint32_t started = 0;
  ASSERT_TRUE(dec_->Scan(0, c.frameCount - 1, 5, &status, &started)) << "scan never ended";
  ASSERT_EQ(started, 0u);
  EXPECT_EQ(status, static_cast<uint32_t>(TAV_SCENE_COMPLETED));
  const TAV_SCENE_LIST* list = dec_->get()->GetSceneList();
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->scenes.size(), 1u);
  EXPECT_EQ(list->scenes[0], 0);
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, DamagedFramesTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
