// Damage in a frame of several DIF channels: a macroblock of a later channel with an error
// status is concealed (from its neighbours, or from the frame before when there is one) where
// that macroblock lies in the picture (and where a macroblock whose codes it held lies), and
// nowhere else; the frame metadata counts the blocks of every channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_metadata.h"
#include "tests/engine/engine_test_util.h"

namespace {

// The damaged macroblock (channel, sequence, segment, macroblock); with the frame before, the first
// from there on whose picture differs between the clip's first two frames, so that what
// concealment takes from that frame shows. A macroblock whose free space holds the codes another
// of its segment could not fit in its own takes that one with it: the other is lost too and
// concealed where it lies (ffmpeg's picture changes there alone when only that free space is
// broken).
constexpr uint32_t kAlone = 5;
struct DamageCase {
  const char* name;
  dvdif::System system;
  uint32_t channel, sequence, segment, macroblock;
  uint32_t overflowing;  // the segment's macroblock lost with it, or kAlone
};

const DamageCase kCases[] = {
    {"dv50_525_audio.dv", {false, dvdif::Family::kDv50}, 1, 3, 4, 2, kAlone},
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 3, 7, 20, 1, kAlone},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 2, 5, 11, 4, kAlone},
    {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 1, 8, 20, 2, kAlone},
    // The second channel's first macroblock, whose free space holds the third's last codes.
    {"dv100_720p.dv", {false, dvdif::Family::kHd720}, 1, 0, 0, 0, 2},
};

// The luma rectangle of a macroblock's place.
struct Rect {
  uint32_t x, y, width, height;
};
Rect LumaOf(const dvvideo::MacroblockPlace& p) {
  switch (p.shape) {
    case dvvideo::MacroblockShape::kPair:
      return {p.x, p.y, 16, 8};
    case dvvideo::MacroblockShape::kHdWide:
      return {p.x, p.y, 32, 8};
    default:
      return {p.x, p.y, 16, 16};
  }
}

bool Inside(const Rect& r, uint32_t x2, uint32_t y) {  // x2: a byte of a YUY2 line
  return y >= r.y && y < r.y + r.height && x2 / 2 >= r.x && x2 / 2 < r.x + r.width;
}
bool Inside(const std::vector<Rect>& rs, uint32_t x2, uint32_t y) {
  return std::any_of(rs.begin(), rs.end(), [&](const Rect& r) { return Inside(r, x2, y); });
}

// The first macroblock from n on (none of the hidden ones) whose luma differs between two
// YUY2 pictures of width samples a line; MacroblockCount(system) when none does.
uint32_t FirstChanging(const dvvideo::MacroblockPlace* places, uint32_t n, uint32_t count,
                       uint32_t width, const std::vector<uint8_t>& a,
                       const std::vector<uint8_t>& b) {
  for (; n < count; ++n) {
    if (places[n].shape == dvvideo::MacroblockShape::kHidden) continue;
    const Rect m = LumaOf(places[n]);
    for (uint32_t y = m.y; y < m.y + m.height; ++y) {
      const size_t at = (static_cast<size_t>(y) * width + m.x) * 2;
      if (!std::equal(a.begin() + at, a.begin() + at + m.width * 2, b.begin() + at)) return n;
    }
  }
  return count;
}

// Gives the frame before as the one the history holds.
class Before final : public ITavDvFrameHistory {
 public:
  explicit Before(const uint8_t* frame) : frame_(frame) {}
  const uint8_t* EarlierFrame(uint32_t back) override { return back == 1 ? frame_ : nullptr; }

 private:
  const uint8_t* frame_;
};

TEST(EngineFamilyDamageTest, LaterChannelErrorIsConcealedInItsMacroblock) {
  auto engine = enginetest::MakeEngine();
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t frameSize = dvdif::FrameSize(c.system);
    const auto frames = enginetest::Frames(testpaths::TestData(c.name), frameSize, 2);
    ASSERT_EQ(frames.size(), 2u);
    const uint32_t width = dvvideo::Width(c.system);
    const uint32_t height = dvvideo::Height(c.system);
    const uint32_t pictureSize = width * height * 2;
    auto decode = [&](const std::vector<uint8_t>& frame, uint32_t* info) {
      std::vector<uint8_t> picture(pictureSize);
      uint32_t bufferSize = pictureSize, format = TAV_PIXEL_YUY2;
      EXPECT_EQ(
          engine->DecodeFrame(frame.data(), picture.data(), &frameSize, &bufferSize, &format, info),
          0u);
      return picture;
    };
    uint32_t otherInfo = 0;
    const std::vector<uint8_t> other = decode(frames[1], &otherInfo);
    const dvvideo::MacroblockPlace* places =
        dvvideo::MacroblockPlaces(c.system, dvvideo::DvChroma::k422);
    uint32_t cleanInfo = 0, damagedInfo = 0;
    const std::vector<uint8_t> clean = decode(frames[0], &cleanInfo);
    // STA 0111: an uncorrected error.
    const auto damage = [&](uint32_t n) {
      std::vector<uint8_t> damaged = frames[0];
      uint8_t* block = damaged.data() + (n / 135) * dvdif::kSequenceSize +
                       dvdif::VideoBlockIndex(n % 135) * dvdif::kBlockSize;
      block[3] = static_cast<uint8_t>(0x70 | (block[3] & 0x0F));
      return damaged;
    };
    const uint32_t n = (c.channel * dvdif::Sequences(c.system.is625) + c.sequence) * 135 +
                       c.segment * 5 + c.macroblock;
    const std::vector<uint8_t> damaged = damage(n);
    // The areas lost when macroblock m is damaged.
    const auto lostWith = [&](uint32_t m) {
      std::vector<Rect> rs{LumaOf(places[m])};
      if (m == n && c.overflowing != kAlone) {
        rs.push_back(LumaOf(places[m - c.macroblock + c.overflowing]));
      }
      return rs;
    };

    const std::vector<uint8_t> concealed = decode(damaged, &damagedInfo);
    EXPECT_EQ(cleanInfo & TAV_DECODE_INFO_CONCEALED, 0u);
    EXPECT_NE(damagedInfo & TAV_DECODE_INFO_CONCEALED, 0u);
    EXPECT_EQ(damagedInfo >> TAV_DECODE_INFO_LOST_SHIFT, lostWith(n).size());

    const std::vector<Rect> r = lostWith(n);
    double error = 0;
    double greyError = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width * 2; ++x) {
        const size_t i = static_cast<size_t>(y) * width * 2 + x;
        if (Inside(r, x, y)) {
          error += (concealed[i] - clean[i]) * (concealed[i] - clean[i]);
          greyError += (128 - clean[i]) * (128 - clean[i]);
        } else {
          ASSERT_EQ(concealed[i], clean[i])
              << "changed outside the lost macroblocks at " << x / 2 << "," << y;
        }
      }
    }
    // Filled from the macroblocks around it (no frame before here), far closer than grey.
    EXPECT_LT(error * 4, greyError) << "the macroblock is not concealed from its neighbours";

    // With the frame before: the macroblock is that frame's, the rest of the picture as it was.
    const uint32_t moving =
        FirstChanging(places, n, dvvideo::MacroblockCount(c.system), width, clean, other);
    ASSERT_LT(moving, dvvideo::MacroblockCount(c.system)) << "no macroblock changes";
    Before history(frames[1].data());
    const std::vector<uint8_t> damagedMoving = damage(moving);
    std::vector<uint8_t> fromBefore(pictureSize);
    uint32_t bufferSize = pictureSize, format = TAV_PIXEL_YUY2, info = 0;
    ASSERT_EQ(engine->DecodeFrameWithHistory(damagedMoving.data(), &history, fromBefore.data(),
                                             &frameSize, &bufferSize, &format, &info),
              0u);
    EXPECT_NE(info & TAV_DECODE_INFO_FROM_PREVIOUS, 0u);
    const std::vector<Rect> m = lostWith(moving);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width * 2; ++x) {
        const size_t i = static_cast<size_t>(y) * width * 2 + x;
        ASSERT_EQ(fromBefore[i], Inside(m, x, y) ? other[i] : clean[i]) << x / 2 << "," << y;
      }
    }

    tavdv_frame_metadata meta;
    ASSERT_EQ(ReadTavDvFrameMetadata(damaged.data(), damaged.size(), &meta, nullptr), 0u);
    EXPECT_EQ(meta.frame_bytes, frameSize);
    EXPECT_EQ(meta.total_video_blocks, dvdif::Sequences(c.system) * 135);
    EXPECT_EQ(meta.error_video_blocks, 1u);
  }
}

}  // namespace
