// Damage in a frame of several DIF channels: a macroblock of a later channel with an error
// status is concealed (from its neighbours) where that macroblock lies in the picture, and
// nowhere else; the frame metadata counts the blocks of every channel.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_metadata.h"
#include "tests/engine/engine_test_util.h"

namespace {

struct DamageCase {
  const char* name;
  dvdif::System system;
  uint32_t channel, sequence, segment, macroblock;  // the damaged one
};

const DamageCase kCases[] = {
    {"dv50_525_audio.dv", {false, dvdif::Family::kDv50}, 1, 3, 4, 2},
    {"dv100_1080_60.dv", {false, dvdif::Family::kHd1080}, 3, 7, 20, 1},
    {"dv100_1080_50.dv", {true, dvdif::Family::kHd1080}, 2, 5, 11, 4},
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

TEST(EngineFamilyDamageTest, LaterChannelErrorIsConcealedInItsMacroblock) {
  auto engine = enginetest::MakeEngine();
  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t frameSize = dvdif::FrameSize(c.system);
    const auto frames = enginetest::Frames(testpaths::TestData(c.name), frameSize, 1);
    ASSERT_EQ(frames.size(), 1u);
    // STA 0111: an uncorrected error.
    const uint32_t sequence = c.channel * dvdif::Sequences(c.system.is625) + c.sequence;
    std::vector<uint8_t> damaged = frames[0];
    uint8_t* block = damaged.data() + sequence * dvdif::kSequenceSize +
                     dvdif::VideoBlockIndex(c.segment * 5 + c.macroblock) * dvdif::kBlockSize;
    block[3] = static_cast<uint8_t>(0x70 | (block[3] & 0x0F));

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
    uint32_t cleanInfo = 0, damagedInfo = 0;
    const std::vector<uint8_t> clean = decode(frames[0], &cleanInfo);
    const std::vector<uint8_t> concealed = decode(damaged, &damagedInfo);
    EXPECT_EQ(cleanInfo & TAV_DECODE_INFO_CONCEALED, 0u);
    EXPECT_NE(damagedInfo & TAV_DECODE_INFO_CONCEALED, 0u);
    EXPECT_EQ(damagedInfo >> TAV_DECODE_INFO_LOST_SHIFT, 1u);

    const uint32_t n = sequence * 135 + c.segment * 5 + c.macroblock;
    const Rect r = LumaOf(dvvideo::MacroblockPlaces(c.system, dvvideo::DvChroma::k422)[n]);
    double error = 0;
    double greyError = 0;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width * 2; ++x) {
        const size_t i = static_cast<size_t>(y) * width * 2 + x;
        const bool inside = y >= r.y && y < r.y + r.height && x / 2 >= r.x && x / 2 < r.x + r.width;
        if (inside) {
          error += (concealed[i] - clean[i]) * (concealed[i] - clean[i]);
          greyError += (128 - clean[i]) * (128 - clean[i]);
        } else {
          ASSERT_EQ(concealed[i], clean[i])
              << "changed outside the macroblock at " << x / 2 << "," << y;
        }
      }
    }
    // Filled from the macroblocks around it (no frame before here), far closer than grey.
    EXPECT_LT(error * 4, greyError) << "the macroblock is not concealed from its neighbours";

    tavdv_frame_metadata meta;
    ASSERT_EQ(ReadTavDvFrameMetadata(damaged.data(), damaged.size(), &meta, nullptr), 0u);
    EXPECT_EQ(meta.frame_bytes, frameSize);
    EXPECT_EQ(meta.total_video_blocks, dvdif::Sequences(c.system) * 135);
    EXPECT_EQ(meta.error_video_blocks, 1u);
  }
}

}  // namespace
