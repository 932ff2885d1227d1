// GetVideoFrame and QueryFirstFrame on real DV files with the real engine: raw frames equal
// the file's bytes, every pixel format decodes the frame asked for, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_engine.h"
#include "tests/support/test_paths.h"

namespace {

struct FileCase {
  std::string path;
  uint32_t frameSize;
  uint32_t height;
};

std::vector<FileCase> Files() {
  return {{testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525, 480},
          {testpaths::TestData("pal_48k.dv"), kDvFrameSize625, 576},
          {testpaths::Sample("jj_dv-toolbox_sony_good_quality.dv"), kDvFrameSize525, 480}};
}

struct Format {
  uint32_t code;
  uint32_t bytesPerTwoPixels;
};
const Format kFormats[] = {{TAV_PIXEL_BGR24, 6},  {TAV_PIXEL_RGB24, 6}, {TAV_PIXEL_BGRA32, 8},
                           {TAV_PIXEL_RGBA32, 8}, {TAV_PIXEL_YUY2, 4},  {TAV_PIXEL_UYVY, 4},
                           {TAV_PIXEL_I420, 3},   {TAV_PIXEL_YV12, 3}};

// A probed decoder on a file, released at the end of the scope.
class Decoder {
 public:
  explicit Decoder(const std::string& path) {
    TAV_OPEN_MODE mode = {};
    if (TavCreateRawDvDecode(&dec_, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                             TAV_REPEAT_PATTERN_NONE) != TAV_OK) {
      dec_ = nullptr;
      return;
    }
    TAV_STREAM_INFO* info = nullptr;
    probe_ = dec_->GetStreamInfo(&info);
    if (probe_ == TAV_OK) {
      frameCount_ = info->videoStreams[0]->frameCount;
      dec_->ReleaseStreamInfo(info);
    }
  }
  ~Decoder() {
    if (dec_ != nullptr) dec_->Release();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return dec_ != nullptr && probe_ == TAV_OK; }
  CTavRawDvDecode* operator->() const { return dec_; }
  int64_t frameCount() const { return frameCount_; }

 private:
  CTavRawDvDecode* dec_ = nullptr;
  uint32_t probe_ = 0;
  int64_t frameCount_ = 0;
};

TEST(VideoFrameRealTest, RawFormatEqualsTheFileBytes) {
  for (const FileCase& f : Files()) {
    Decoder dec(f.path);
    ASSERT_TRUE(dec.ok()) << f.path;
    const std::vector<uint8_t> file = testpaths::ReadAll(f.path);
    ASSERT_EQ(dec.frameCount(), static_cast<int64_t>(file.size() / f.frameSize)) << f.path;
    // Frames in a jumbled order: every read goes to its own offset.
    for (int64_t i = 0; i < dec.frameCount(); ++i) {
      const int64_t n = (i * 7) % dec.frameCount();
      std::vector<uint8_t> buffer(f.frameSize + 8, 0xEE);
      uint32_t size = static_cast<uint32_t>(buffer.size()), format = TAV_PIXEL_RAW_DV;
      ASSERT_EQ(dec->GetVideoFrame(n, buffer.data(), &size, &format, nullptr), TAV_OK)
          << f.path << " frame=" << n;
      ASSERT_EQ(std::memcmp(buffer.data(), file.data() + n * f.frameSize, f.frameSize), 0)
          << f.path << " frame=" << n;
      EXPECT_EQ(size, f.frameSize + 8);
      EXPECT_EQ(buffer[f.frameSize], 0xEE);
    }
  }
}

// Each format gives the engine's picture of the frame asked for (checked against the engine
// given that frame's bytes directly), at the picture's size, and nothing past it.
TEST(VideoFrameRealTest, EveryPixelFormatDecodesTheFrameAskedFor) {
  struct EngineDeleter {
    void operator()(ITavDvEngine* e) const { e->Release(); }
  };
  std::unique_ptr<ITavDvEngine, EngineDeleter> engine(CreateTavDvEngine());
  ASSERT_NE(engine, nullptr);
  for (const FileCase& f : Files()) {
    Decoder dec(f.path);
    ASSERT_TRUE(dec.ok()) << f.path;
    const std::vector<uint8_t> file = testpaths::ReadAll(f.path);
    const int64_t frames[] = {0, dec.frameCount() / 2, dec.frameCount() - 1};
    for (const Format& fmt : kFormats) {
      const uint32_t pictureSize = 720 * f.height * fmt.bytesPerTwoPixels / 2;
      for (int64_t n : frames) {
        std::vector<uint8_t> got(pictureSize + 8, 0xEE), want(pictureSize);
        uint32_t size = static_cast<uint32_t>(got.size()), format = fmt.code, info = 0xFFFF;
        ASSERT_EQ(dec->GetVideoFrame(n, got.data(), &size, &format, &info), TAV_OK)
            << f.path << " format=" << fmt.code << " frame=" << n;
        EXPECT_EQ(size, pictureSize) << f.path << " format=" << fmt.code;
        EXPECT_EQ(info & ~0x7u, 0u) << f.path << " format=" << fmt.code;
        uint32_t wantSize = pictureSize, wantInfo = 0;
        ASSERT_EQ(engine->DecodeFrame(file.data() + n * f.frameSize, want.data(), &f.frameSize,
                                      &wantSize, &format, &wantInfo),
                  TAV_OK);
        EXPECT_EQ(info, wantInfo) << f.path << " format=" << fmt.code << " frame=" << n;
        ASSERT_EQ(std::memcmp(got.data(), want.data(), pictureSize), 0)
            << f.path << " format=" << fmt.code << " frame=" << n;
        EXPECT_EQ(got[pictureSize], 0xEE) << f.path << " format=" << fmt.code;
      }
    }
  }
}

TEST(VideoFrameRealTest, RefusalsWriteNothing) {
  const FileCase f = Files()[0];
  Decoder dec(f.path);
  ASSERT_TRUE(dec.ok()) << f.path;
  struct Case {
    const char* what;
    int64_t frame;
    uint32_t format;
    uint32_t size;
    bool nullBuffer;
    uint32_t expected;
  };
  const Case cases[] = {
      {"past the end", dec.frameCount(), TAV_PIXEL_BGR24, 2000000, false, TAV_E_VIDEO_READ},
      {"negative", -1, TAV_PIXEL_BGR24, 2000000, false, TAV_E_VIDEO_READ},
      {"raw, buffer short", 0, TAV_PIXEL_RAW_DV, f.frameSize - 1, false, TAV_E_BUFFER_TOO_SMALL},
      {"raw, no buffer", 0, TAV_PIXEL_RAW_DV, f.frameSize, true, TAV_E_BUFFER_TOO_SMALL},
      {"picture, buffer short", 0, TAV_PIXEL_BGRA32, 720 * 480 * 4 - 1, false, TAV_E_ENGINE_BUFFER},
      {"unknown format", 0, 10, 2000000, false, TAV_E_ENGINE_PIXEL_FORMAT},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(2000000, 0xEE);
    uint32_t size = c.size, format = c.format;
    EXPECT_EQ(dec->GetVideoFrame(c.frame, c.nullBuffer ? nullptr : buffer.data(), &size, &format,
                                 nullptr),
              c.expected)
        << c.what;
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 2000000) << c.what;
  }
}

TEST(VideoFrameRealTest, QueryFirstFrameChecksFrameZero) {
  for (const FileCase& f : Files()) {
    Decoder dec(f.path);
    ASSERT_TRUE(dec.ok()) << f.path;
    EXPECT_EQ(dec->QueryFirstFrame(0, 0), TAV_OK) << f.path;
    EXPECT_EQ(dec->QueryFirstFrame(1, 0), TAV_OK) << f.path;
  }
  // A file whose first frame has lost its header block: still the first frame (its other
  // blocks stand in place), which the engine refuses.
  const std::string path = testpaths::Scratch("video_query_not_dv.dv");
  std::vector<uint8_t> bytes = testpaths::ReadAll(Files()[0].path);
  std::fill(bytes.begin(), bytes.begin() + 80, 0xFF);
  testpaths::WriteAll(path, bytes);
  CTavRawDvDecode* raw = nullptr;
  TAV_OPEN_MODE mode = {};
  ASSERT_EQ(TavCreateRawDvDecode(&raw, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                                 TAV_REPEAT_PATTERN_NONE),
            TAV_OK);
  EXPECT_EQ(raw->QueryFirstFrame(0, 0) & 0x80000000u, 0x80000000u);  // an engine code
  raw->Release();
}

}  // namespace
