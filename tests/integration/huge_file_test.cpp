// A file longer than the records' 32-bit fields can tell: 15 TiB of 525/60 DV (a sparse file:
// one real frame, then a hole read as zeros), 4.59 million seconds, past UINT32_MAX
// milliseconds. The 32-bit fields stop at UINT32_MAX instead of wrapping round to a small
// duration, the bit rate is the file's over its whole duration, and the C API tells the whole
// duration beside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "interface/tavdv.h"
#include "tests/support/test_paths.h"

namespace {

TEST(HugeFileTest, ThirtyTwoBitFieldsStopAtTheirLargestAndTheWholeDurationIsKept) {
  const std::vector<uint8_t> sample = testpaths::ReadAll(testpaths::TestData("ntsc_silent.dv"));
  ASSERT_GE(sample.size(), 120000u);
  const std::string path = testpaths::Scratch("sparse_15_tib.dv");
  testpaths::WriteAll(path, std::vector<uint8_t>(sample.begin(), sample.begin() + 120000));
  const int64_t frames = (int64_t{15} << 40) / 120000;
  const int64_t size = frames * 120000;
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    const int error = errno;
    std::remove(path.c_str());
    GTEST_SKIP() << "the file system holds no sparse file of 15 TiB (errno " << error << ")";
  }
  // 1001/30 ms a frame, truncated; bytes over whole seconds plus one.
  const int64_t durationMs = frames * 1001 / 30;
  ASSERT_GT(durationMs, int64_t{UINT32_MAX});
  const uint32_t bitRate = static_cast<uint32_t>(size / (durationMs / 1000 + 1) * 8);

  CTavRawDvDecode* dec = nullptr;
  TAV_OPEN_MODE mode = {};
  ASSERT_EQ(TavCreateRawDvDecode(&dec, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                                 TAV_REPEAT_PATTERN_NONE),
            TAV_OK);
  TAV_STREAM_INFO* info = nullptr;
  ASSERT_EQ(dec->GetStreamInfo(&info), TAV_OK);
  ASSERT_EQ(info->videoStreams.size(), 1u);
  EXPECT_EQ(info->videoStreams[0]->frameCount, frames);
  EXPECT_EQ(info->durationMs, UINT32_MAX);
  EXPECT_EQ(info->videoStreams[0]->durationMs, UINT32_MAX);
  EXPECT_EQ(info->bitRate, bitRate);
  EXPECT_NEAR(info->bitRate, 28771229.0, 30000.0);  // the file's own rate, near enough
  dec->ReleaseStreamInfo(info);
  dec->Release();

  tavdv_decoder* handle = nullptr;
  ASSERT_EQ(tavdv_open(&handle, path.c_str(), nullptr), TAVDV_OK);
  tavdv_stream_info c = {};
  ASSERT_EQ(tavdv_get_stream_info(handle, &c), TAVDV_OK);
  EXPECT_EQ(c.duration_ms, UINT32_MAX);
  EXPECT_EQ(c.full_duration_ms, durationMs);
  EXPECT_EQ(c.bit_rate, bitRate);
  EXPECT_EQ(c.source_frame_count, frames);
  tavdv_close(handle);
  std::remove(path.c_str());
}

// Below the 32-bit limit the whole duration is the record's.
TEST(HugeFileTest, TheWholeDurationOfAnOrdinaryFileIsTheRecords) {
  for (const char* name : {"ntsc_48k.dv", "pal_48k.dv"}) {
    tavdv_decoder* handle = nullptr;
    ASSERT_EQ(tavdv_open(&handle, testpaths::TestData(name).c_str(), nullptr), TAVDV_OK) << name;
    tavdv_stream_info c = {};
    ASSERT_EQ(tavdv_get_stream_info(handle, &c), TAVDV_OK);
    EXPECT_EQ(c.full_duration_ms, int64_t{c.duration_ms}) << name;
    EXPECT_GT(c.duration_ms, 0u) << name;
    tavdv_close(handle);
  }
}

}  // namespace
