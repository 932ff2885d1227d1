// Damage in a 50 Mb/s frame: a macroblock of the second DIF channel with an error status is
// concealed (from its neighbours) where that macroblock lies in the picture, and nowhere else; the
// frame metadata counts the blocks of both channels.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_metadata.h"
#include "tests/engine/engine_test_util.h"

namespace {

TEST(EngineFamilyDamageTest, SecondChannelErrorIsConcealedInItsMacroblock) {
  const uint32_t frameSize = 2 * kDvFrameSize525;
  const auto frames = enginetest::Frames(testpaths::TestData("dv50_525_audio.dv"), frameSize, 1);
  ASSERT_EQ(frames.size(), 1u);
  // Channel 1, sequence 3, video segment 4, macroblock 2: STA 0111, an uncorrected error.
  const uint32_t channel = 1, sequence = 3, segment = 4, macroblock = 2;
  std::vector<uint8_t> damaged = frames[0];
  uint8_t* block = damaged.data() + static_cast<size_t>(channel) * kDvFrameSize525 +
                   sequence * dvdif::kSequenceSize +
                   dvdif::VideoBlockIndex(segment * 5 + macroblock) * dvdif::kBlockSize;
  block[3] = static_cast<uint8_t>(0x70 | (block[3] & 0x0F));

  auto engine = enginetest::MakeEngine();
  const uint32_t pictureSize = 720 * 480 * 2;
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

  const dvvideo::MacroblockPlace place =
      dvvideo::PlaceMacroblock422(false, channel, sequence, segment, macroblock);
  double error = 0;
  double greyError = 0;
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 720 * 2; ++x) {
      const size_t i = static_cast<size_t>(y) * 720 * 2 + x;
      const bool inside =
          y >= place.y && y < place.y + 8u && x / 2 >= place.x && x / 2 < place.x + 16u;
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
  EXPECT_EQ(meta.total_video_blocks, 2u * 10 * 135);
  EXPECT_EQ(meta.error_video_blocks, 1u);
}

}  // namespace
