// Concealment of damaged video, on a clean frame damaged in one macroblock: each kind of damage
// is concealed as documented, flags the macroblock and the frame, leaves the other video
// segments as they were, and gives the same picture every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_macroblock_map.h"
#include "engine/dv_picture_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kSequence = 3;
constexpr uint32_t kSegment = 11;
constexpr uint32_t kMacroblock = 2;

struct Picture {
  std::vector<uint8_t> y, cb, cr, map;
  bool concealed = false;
};

Picture Decode(const std::vector<uint8_t>& frame) {
  Picture p;
  p.y.assign(720 * 480, 0);
  p.cb.assign(180 * 480, 0);
  p.cr.assign(180 * 480, 0);
  p.map.assign(dvvideo::MacroblockCount(false), 0);
  dvvideo::CDvPictureDecoder decoder(1);
  const dvvideo::DvPlaneTargets t{p.y.data(), p.cb.data(), p.cr.data(), 720, 180};
  p.concealed = decoder.Decode(frame.data(), false, t, p.map.data());
  return p;
}

uint8_t* DamagedBlock(std::vector<uint8_t>* frame) {
  return frame->data() + kSequence * dvdif::kSequenceSize +
         dvdif::VideoBlockIndex(kSegment * 5 + kMacroblock) * dvdif::kBlockSize;
}

// Sets bits [bit, bit + count) of a DIF block to the low bits of value, most significant first.
void SetBits(uint8_t* block, uint32_t bit, uint32_t value, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = bit + i;
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (at % 8));
    if ((value >> (count - 1 - i)) & 1) {
      block[at / 8] |= mask;
    } else {
      block[at / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

enum class Expect { kGrey, kFirstBlockFlat };

struct DamageCase {
  const char* name;
  void (*damage)(uint8_t* block);
  Expect expect;
};

const DamageCase kCases[] = {
    {"error status", [](uint8_t* b) { b[3] = static_cast<uint8_t>(0xF0 | (b[3] & 0x0F)); },
     Expect::kGrey},
    {"not a video block", [](uint8_t* b) { b[0] = static_cast<uint8_t>((b[0] & 0x1F) | 0x60); },
     Expect::kGrey},
    // Y0's first code: a run escape of 63 zeros, past the block's 64 coefficients.
    {"run past the block", [](uint8_t* b) { SetBits(b, (4 * 8) + 12, 0x1FBF, 13); },
     Expect::kFirstBlockFlat},
    // Y0's first codes: 62 zeros, then an amplitude where the block has no 65th coefficient.
    {"amplitude past the block", [](uint8_t* b) { SetBits(b, (4 * 8) + 12, 0xFDF0, 16); },
     Expect::kFirstBlockFlat},
};

// The wide macroblock at `at` all grey, luma and chroma.
void ExpectGrey(const Picture& damaged, const dvvideo::MacroblockPlace& at) {
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 32; ++x) EXPECT_EQ(damaged.y[(at.y + y) * 720 + at.x + x], 128);
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(damaged.cb[(at.y + y) * 180 + at.x / 4 + x], 128);
      EXPECT_EQ(damaged.cr[(at.y + y) * 180 + at.x / 4 + x], 128);
    }
  }
}

// The macroblock's first luma block one flat value.
void ExpectFirstBlockFlat(const Picture& damaged, const dvvideo::MacroblockPlace& at) {
  const uint8_t flat = damaged.y[at.y * 720 + at.x];
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(damaged.y[(at.y + y) * 720 + at.x + x], flat);
  }
}

// Segment k of sequence s: its macroblocks not flagged, their luma as in the clean picture.
void ExpectSegmentAsBefore(const Picture& clean, const Picture& damaged, uint32_t s, uint32_t k) {
  for (uint32_t j = 0; j < 5; ++j) {
    EXPECT_EQ(damaged.map[s * 135 + k * 5 + j], 0);
    const dvvideo::MacroblockPlace p =
        dvvideo::PlaceMacroblock(dvvideo::DvChroma::k411, false, s, k, j);
    const uint32_t w = p.shape == dvvideo::MacroblockShape::kWide ? 32 : 16;
    const uint32_t h = p.shape == dvvideo::MacroblockShape::kWide ? 8 : 16;
    for (uint32_t y = 0; y < h; ++y) {
      const size_t row = (p.y + y) * 720 + p.x;
      ASSERT_TRUE(
          std::equal(clean.y.begin() + row, clean.y.begin() + row + w, damaged.y.begin() + row))
          << "segment " << s << "/" << k;
    }
  }
}

class VideoDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(VideoDamageTest, ConcealedAsDocumented) {
  const auto frames = enginetest::Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525, 1);
  ASSERT_FALSE(frames.empty());
  const Picture clean = Decode(frames[0]);
  ASSERT_FALSE(clean.concealed);
  std::vector<uint8_t> frame = frames[0];
  GetParam().damage(DamagedBlock(&frame));
  const Picture damaged = Decode(frame);

  EXPECT_TRUE(damaged.concealed);
  EXPECT_NE(damaged.map[kSequence * 135 + kSegment * 5 + kMacroblock], 0);
  const dvvideo::MacroblockPlace at =
      dvvideo::PlaceMacroblock(dvvideo::DvChroma::k411, false, kSequence, kSegment, kMacroblock);
  ASSERT_EQ(at.shape, dvvideo::MacroblockShape::kWide);
  if (GetParam().expect == Expect::kGrey) {
    ExpectGrey(damaged, at);
  } else {
    ExpectFirstBlockFlat(damaged, at);
  }

  // Every other segment decodes as before; its macroblocks are not flagged.
  for (uint32_t s = 0; s < 10; ++s) {
    for (uint32_t k = 0; k < dvvideo::kSegmentsPerSequence; ++k) {
      if (s == kSequence && k == kSegment) continue;
      ASSERT_NO_FATAL_FAILURE(ExpectSegmentAsBefore(clean, damaged, s, k));
    }
  }

  // The same bytes give the same picture, and the engine reports the concealment.
  const Picture again = Decode(frame);
  EXPECT_EQ(again.y, damaged.y);
  EXPECT_EQ(again.cb, damaged.cb);
  EXPECT_EQ(again.cr, damaged.cr);
  enginetest::EnginePtr engine = enginetest::MakeEngine();
  std::vector<uint8_t> bgra(720 * 480 * 4);
  uint32_t size = static_cast<uint32_t>(bgra.size());
  uint32_t format = TAV_PIXEL_BGRA32;
  uint32_t info = 0;
  const uint32_t frameSize = kDvFrameSize525;
  ASSERT_EQ(engine->DecodeFrame(frame.data(), bgra.data(), &frameSize, &size, &format, &info), 0u);
  EXPECT_NE(info & TAV_DECODE_INFO_CONCEALED, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoDamageTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& param) {
                           std::string n = param.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

}  // namespace
