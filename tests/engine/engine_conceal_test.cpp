// Concealment across frames (DecodeFrameWithHistory): lost macroblocks come from the same place
// of the frame before where that frame has them intact, else from their neighbours, never as
// flat grey; a frame with nothing readable is served as the nearest readable frame before it;
// a frame whose header blocks are all garbage decodes from its video blocks. Each case damages
// frame 3 of a made clip of each system in memory and checks the picture place by place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using Frame = std::vector<uint8_t>;

// Frames before the one decoded, as the decoder's file reader would serve them.
class History final : public ITavDvFrameHistory {
 public:
  explicit History(std::vector<const Frame*> before) : before_(std::move(before)) {}
  const uint8_t* EarlierFrame(uint32_t back) override {
    ++asked_;
    return back <= before_.size() ? before_[back - 1]->data() : nullptr;
  }
  uint32_t asked() const { return asked_; }

 private:
  std::vector<const Frame*> before_;  // [0]: the frame just before
  uint32_t asked_ = 0;
};

struct Clip {
  const char* file;
  bool is625;
};

const Clip kClips[] = {
    {"interlaced_ntsc.dv", false}, {"interlaced_pal.dv", true}, {"dvcpro_pal.dv", true}};

// Video blocks hit, as (sequence, block number): runs as a dropout leaves them, in several
// sequences, one at a segment's end and one at the frame's right edge.
std::vector<std::pair<uint32_t, uint32_t>> DamagedBlocks() {
  std::vector<std::pair<uint32_t, uint32_t>> blocks;
  for (uint32_t n = 10; n < 30; ++n) blocks.emplace_back(1, n);
  for (uint32_t n = 60; n < 72; ++n) blocks.emplace_back(5, n);
  blocks.emplace_back(8, 134);
  return blocks;
}
// What a segment with those blocks gone may lose at most: the other macroblocks of the segments
// hit whose codes ran on into the lost blocks' space and no longer read.
constexpr uint32_t kMostLost = 20 + 15 + 5;

uint8_t* VideoBlock(Frame* frame, uint32_t sequence, uint32_t number) {
  return frame->data() + sequence * dvdif::kSequenceSize +
         dvdif::VideoBlockIndex(number) * dvdif::kBlockSize;
}

// Garbage data behind an intact ID, as a deck hands on what it could not read.
void Garbage(uint8_t* block, uint32_t* seed) {
  for (uint32_t i = 4; i < dvdif::kBlockSize; ++i) {
    *seed = *seed * 1103515245u + 12345u;
    block[i] = static_cast<uint8_t>(*seed >> 24);
  }
}

struct Damage {
  const char* name;
  void (*apply)(uint8_t* block, uint32_t* seed);
};

const Damage kDamages[] = {
    {"error status",
     [](uint8_t* b, uint32_t* seed) {
       b[3] = static_cast<uint8_t>(0x70 | (b[3] & 0x0F));
       Garbage(b, seed);
     }},
    {"block of another place",
     [](uint8_t* b, uint32_t*) { b[2] = static_cast<uint8_t>(b[2] ^ 0x40); }},
    {"not a video block",
     [](uint8_t* b, uint32_t* seed) {
       b[0] = static_cast<uint8_t>((b[0] & 0x1F) | 0x60);
       Garbage(b, seed);
     }},
};

Frame Damaged(Frame frame, const Damage& damage) {
  uint32_t seed = 7;
  for (const auto& at : DamagedBlocks())
    damage.apply(VideoBlock(&frame, at.first, at.second), &seed);
  return frame;
}

struct Decoded {
  uint32_t code = 0;
  uint32_t info = 0;
  std::vector<uint8_t> i420;
};

Decoded Decode(ITavDvEngine* engine, const Frame& frame, bool is625, ITavDvFrameHistory* history) {
  Decoded d;
  d.i420.assign(720u * (is625 ? 576 : 480) * 3 / 2, 0xEE);
  uint32_t size = static_cast<uint32_t>(d.i420.size());
  uint32_t format = TAV_PIXEL_I420;
  const uint32_t frameSize = is625 ? kDvFrameSize625 : kDvFrameSize525;
  d.code = engine->DecodeFrameWithHistory(frame.data(), history, d.i420.data(), &frameSize, &size,
                                          &format, &d.info);
  return d;
}

// The luma rectangle of the macroblock of video block `number` of `sequence`.
struct Rect {
  uint32_t x, y, w, h;
};
Rect LumaOf(const Frame& frame, bool is625, uint32_t sequence, uint32_t number) {
  const dvvideo::MacroblockPlace p = dvvideo::PlaceMacroblock(
      dvvideo::ChromaOf(frame.data(), is625), is625, sequence, number / 5, number % 5);
  return p.shape == dvvideo::MacroblockShape::kWide ? Rect{p.x, p.y, 32, 8}
                                                    : Rect{p.x, p.y, 16, 16};
}

double SquareError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const Rect& r) {
  double e = 0;
  for (uint32_t y = r.y; y < r.y + r.h; ++y) {
    for (uint32_t x = r.x; x < r.x + r.w; ++x) {
      const double d = static_cast<double>(a[y * 720 + x]) - b[y * 720 + x];
      e += d * d;
    }
  }
  return e;
}

class ConcealTest : public ::testing::TestWithParam<Clip> {
 protected:
  void SetUp() override {
    frames_ = enginetest::Frames(testpaths::TestData(GetParam().file),
                                 dvdif::FrameSize(GetParam().is625), 5);
    ASSERT_EQ(frames_.size(), 5u) << GetParam().file;
    engine_ = enginetest::MakeEngine();
  }
  bool is625() const { return GetParam().is625; }
  std::vector<Frame> frames_;
  enginetest::EnginePtr engine_;
};

TEST_P(ConcealTest, LostMacroblocksComeFromTheFrameBeforeElseFromTheirNeighbours) {
  const Decoded clean = Decode(engine_.get(), frames_[3], is625(), nullptr);
  const Decoded before = Decode(engine_.get(), frames_[2], is625(), nullptr);
  ASSERT_EQ(clean.code, 0u);
  ASSERT_EQ(clean.info >> TAV_DECODE_INFO_LOST_SHIFT, 0u) << "the clean frame lost blocks";
  const auto blocks = DamagedBlocks();
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    const Frame hit = Damaged(frames_[3], damage);
    // From the frame before: its pictures exactly, where the blocks were lost.
    History previous({&frames_[2]});
    const Decoded fromPrevious = Decode(engine_.get(), hit, is625(), &previous);
    ASSERT_EQ(fromPrevious.code, 0u);
    EXPECT_EQ(fromPrevious.info & (TAV_DECODE_INFO_CONCEALED | TAV_DECODE_INFO_FROM_PREVIOUS),
              TAV_DECODE_INFO_CONCEALED | TAV_DECODE_INFO_FROM_PREVIOUS);
    const uint32_t lost = fromPrevious.info >> TAV_DECODE_INFO_LOST_SHIFT;
    EXPECT_GE(lost, blocks.size());
    EXPECT_LE(lost, kMostLost);
    for (const auto& at : blocks) {
      const Rect r = LumaOf(frames_[3], is625(), at.first, at.second);
      EXPECT_EQ(SquareError(fromPrevious.i420, before.i420, r), 0.0)
          << "block " << at.first << "/" << at.second;
    }
    // Without a frame before, and with one damaged at the same places: from the neighbours,
    // the same picture both ways, much closer to the clean picture than grey would be.
    const Decoded alone = Decode(engine_.get(), hit, is625(), nullptr);
    const Frame beforeHit = Damaged(frames_[2], damage);
    History damagedPrevious({&beforeHit});
    const Decoded besideDamage = Decode(engine_.get(), hit, is625(), &damagedPrevious);
    ASSERT_EQ(alone.code, 0u);
    EXPECT_EQ(alone.info & TAV_DECODE_INFO_FROM_PREVIOUS, 0u);
    EXPECT_EQ(alone.info >> TAV_DECODE_INFO_LOST_SHIFT, lost);
    EXPECT_EQ(besideDamage.i420, alone.i420) << "the damaged frame before was used";
    std::vector<uint8_t> grey(clean.i420.size(), 128);
    double ours = 0;
    double flat = 0;
    for (const auto& at : blocks) {
      const Rect r = LumaOf(frames_[3], is625(), at.first, at.second);
      ours += SquareError(alone.i420, clean.i420, r);
      flat += SquareError(grey, clean.i420, r);
    }
    EXPECT_LT(ours * 4, flat) << "neighbour fill not 6 dB better than grey";
  }
}

TEST_P(ConcealTest, AFrameWithNothingReadableIsTheNearestReadableFrameBefore) {
  const Frame zeros(frames_[3].size(), 0);
  Frame noise(frames_[3].size());
  uint32_t seed = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  const Decoded wanted = Decode(engine_.get(), frames_[1], is625(), nullptr);
  const Frame* const unreadables[] = {&zeros, &noise};
  for (const Frame* unreadable : unreadables) {
    History history({unreadable == &zeros ? &noise : &zeros, &frames_[1], &frames_[0]});
    const Decoded served = Decode(engine_.get(), *unreadable, is625(), &history);
    EXPECT_EQ(served.code, static_cast<uint32_t>(TAV_W_ENGINE_VIDEO_CONCEALED));
    EXPECT_EQ(served.i420, wanted.i420);
    const uint32_t flags = TAV_DECODE_INFO_CONCEALED | TAV_DECODE_INFO_WHOLE_FRAME;
    EXPECT_EQ(served.info & flags, flags);
    EXPECT_EQ(served.info >> TAV_DECODE_INFO_LOST_SHIFT, dvvideo::MacroblockCount(is625()));
    // Nothing readable before it, or no frames before: the frame is refused, nothing written.
    History nothing({&zeros, &noise});
    for (ITavDvFrameHistory* h :
         {static_cast<ITavDvFrameHistory*>(&nothing), static_cast<ITavDvFrameHistory*>(nullptr)}) {
      const Decoded refused = Decode(engine_.get(), *unreadable, is625(), h);
      EXPECT_EQ(refused.code, static_cast<uint32_t>(TAV_E_ENGINE_NOT_DV));
      EXPECT_EQ(refused.i420, std::vector<uint8_t>(refused.i420.size(), 0xEE));
    }
  }
}

TEST_P(ConcealTest, GarbageHeaderBlocksDecodeFromTheVideoBlocks) {
  const Decoded clean = Decode(engine_.get(), frames_[3], is625(), nullptr);
  Frame hit = frames_[3];
  uint32_t seed = 3;
  for (uint32_t s = 0; s < dvdif::Sequences(is625()); ++s) {
    uint8_t* header = hit.data() + s * dvdif::kSequenceSize;
    Garbage(header, &seed);
    for (uint32_t i = 0; i < 4; ++i) header[i] = static_cast<uint8_t>(0xE0 | i);
  }
  // The sampling of a 625/50 frame comes from the frames before.
  History history({&frames_[2]});
  const Decoded decoded = Decode(engine_.get(), hit, is625(), &history);
  ASSERT_EQ(decoded.code, 0u);
  EXPECT_EQ(decoded.info >> TAV_DECODE_INFO_LOST_SHIFT, 0u);
  EXPECT_EQ(decoded.i420, clean.i420);
  // Raw frames validate the same way.
  uint32_t raw = TAV_PIXEL_RAW_DV;
  const uint32_t frameSize = dvdif::FrameSize(is625());
  EXPECT_EQ(engine_->DecodeFrame(hit.data(), nullptr, &frameSize, nullptr, &raw, nullptr), 0u);
}

INSTANTIATE_TEST_SUITE_P(Clips, ConcealTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& param) {
                           std::string n = param.param.file;
                           n = n.substr(0, n.find('.'));
                           std::string out;
                           for (char c : n) {
                             if (c != '_') out += c;
                           }
                           return out;
                         });

}  // namespace
