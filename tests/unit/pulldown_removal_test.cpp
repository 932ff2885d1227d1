// 2:3 pulldown removal with the scripted engine: the cadence map, the order of reads and
// decodes, the three buffers, the weave of each family and every failure path.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "tests/doubles/alloc_faults.h"
#include "tests/doubles/memory_file.h"
#include "tests/doubles/scripted_engine.h"
#include "tests/doubles/test_decoder.h"

namespace {

const std::wstring kPath = L"mem://film.dv";
constexpr uint32_t kFrameSize = 120000;
constexpr int64_t kFrames = 12;

class PulldownRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryFiles::Reset();
    MemoryFiles::Put(kPath, MakeTaggedFrames(kFrames, kFrameSize));
    ScriptedEngine::Arm(&engine_);
    Open(TAV_FRAMERATE_REMOVE_PULLDOWN, TAV_REPEAT_PATTERN_PHASE0);
  }
  void TearDown() override {
    alloc_faults::Reset();
    if (dec_ != nullptr) dec_->Release();
    ScriptedEngine::Disarm();
  }
  void Open(TAV_FRAMERATE_MODE mode, TAV_REPEAT_PATTERN_24P pattern) {
    if (dec_ != nullptr) dec_->Release();
    dec_ = nullptr;
    ScriptedEngine::Arm(&engine_);
    dec_ = CreateTestDecoder(kPath, mode, pattern);
    ASSERT_NE(dec_, nullptr);
    dec_->frameSize = kFrameSize;
    dec_->frameCount = kFrames;
    dec_->streamParam = ScriptedEngine::DefaultParam525();
    engine_.ClearCalls();
    MemoryFiles::ClearReads();
  }
  // A small picture so that the weave's work can be checked line by line.
  void SetPicture(uint32_t width, uint32_t height) {
    dec_->streamParam.imageWidth = width;
    dec_->streamParam.imageHeight = height;
  }
  std::vector<int64_t> DecodedFrames() const {
    std::vector<int64_t> frames;
    for (const auto& call : engine_.CallsOf("DecodeFrame")) frames.push_back(call.frame);
    return frames;
  }
  std::vector<int64_t> ReadFrames() const {
    std::vector<int64_t> frames;
    for (const auto& read : MemoryFiles::ReadsOf(kPath))
      frames.push_back(read.position / kFrameSize);
    return frames;
  }

  ScriptedEngine engine_;
  CTavRawDvDecodeImpl* dec_ = nullptr;
};

using Sources = std::pair<int64_t, int64_t>;

Sources Map(const CTavRawDvDecodeImpl& dec, int64_t film) {
  Sources s;
  dec.MapPulldownFrame(film, &s.first, &s.second);
  return s;
}

TEST_F(PulldownRemovalTest, MapFollowsTheCadenceForBothPatterns) {
  const Sources phase0[] = {{0, 0}, {1, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {8, 8}, {9, 9}};
  const Sources phase2[] = {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 10}};
  dec_->pulldownPhase = 0;
  for (int64_t n = 0; n < 8; ++n) EXPECT_EQ(Map(*dec_, n), phase0[n]) << "film=" << n;
  dec_->pulldownPhase = 2;
  for (int64_t n = 0; n < 8; ++n) EXPECT_EQ(Map(*dec_, n), phase2[n]) << "film=" << n;
}

// Under every phase the film frames use the source frames in order, each exactly once, from
// the first frame of the file (phase 2: from frame 1, frame 0 being the end of a film frame
// that began before the file).
TEST_F(PulldownRemovalTest, MapUsesEverySourceFrameOnceUnderEveryPhase) {
  for (int32_t phase = 0; phase <= 4; ++phase) {
    dec_->pulldownPhase = phase;
    int64_t next = phase == 2 ? 1 : 0;
    for (int64_t n = 0; n < 200; ++n) {
      const Sources s = Map(*dec_, n);
      ASSERT_EQ(s.first, next) << "phase=" << phase << " film=" << n;
      ASSERT_TRUE(s.second == s.first || s.second == s.first + 1)
          << "phase=" << phase << " film=" << n;
      next = s.second + 1;
    }
    EXPECT_EQ(next, (phase == 2 ? 1 : 0) + 250) << "phase=" << phase;  // 5 per 4 film frames
  }
}

TEST_F(PulldownRemovalTest, MapRefusesWhatItCannotMap) {
  const int32_t phases[] = {-1, 5, 0, 2};
  const int64_t films[] = {-1, -4, INT64_MIN, INT64_MAX};  // INT64_MAX: beyond any file
  for (int32_t phase : phases) {
    dec_->pulldownPhase = phase;
    for (int64_t film : films) {
      EXPECT_EQ(Map(*dec_, film), Sources(-1, -1)) << "phase=" << phase << " film=" << film;
    }
    if (phase < 0 || phase > 4) {
      EXPECT_EQ(Map(*dec_, 0), Sources(-1, -1)) << "phase=" << phase;
    }
  }
}

// A negative film frame, or any film frame under a phase outside the cycle, is a video read
// error: nothing is read, decoded or written, and *decodeInfo is 0.
TEST_F(PulldownRemovalTest, UnmappableFilmFrameIsAVideoReadError) {
  struct Case {
    int32_t phase;
    int64_t film;
  };
  const Case cases[] = {{0, -1}, {2, -1}, {2, INT64_MIN}, {-1, 0}, {5, 3}};
  for (const Case& c : cases) {
    dec_->pulldownPhase = c.phase;
    std::vector<uint8_t> buffer(64, 0xEE);
    uint32_t size = 64, format = TAV_PIXEL_BGRA32, info = 0x7;
    EXPECT_EQ(dec_->GetVideoFrame(c.film, buffer.data(), &size, &format, &info), TAV_E_VIDEO_READ)
        << "phase=" << c.phase << " film=" << c.film;
    EXPECT_EQ(info, 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xEE));
  }
  EXPECT_TRUE(MemoryFiles::ReadsOf(kPath).empty());
  EXPECT_TRUE(engine_.Calls().empty());
}

// A film frame with a source frame of its own is served as that source frame would be
// without pulldown removal (raw DV included), except that *decodeInfo is 0.
TEST_F(PulldownRemovalTest, OwnFilmFrameIsServedAsItsSourceFrame) {
  engine_.onDecodeFrame = [](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                             uint32_t* bufferSize, const uint32_t* pixelFormat,
                             uint32_t* decodeInfo) -> uint32_t {
    if (*pixelFormat != TAV_PIXEL_RAW_DV)
      std::memset(dest, static_cast<int>(FrameTag(frame)), *bufferSize);
    *decodeInfo = TAV_DECODE_INFO_WIDE | TAV_DECODE_INFO_CONCEALED;
    return TAV_OK;
  };
  const uint32_t formats[] = {TAV_PIXEL_BGRA32, TAV_PIXEL_UYVY, TAV_PIXEL_RAW_DV};
  for (uint32_t code : formats) {
    engine_.ClearCalls();
    MemoryFiles::ClearReads();
    std::vector<uint8_t> buffer(kFrameSize, 0xEE);
    uint32_t size = kFrameSize, format = code, info = 0xFF;
    ASSERT_EQ(dec_->GetVideoFrame(6, buffer.data(), &size, &format, &info), TAV_OK)
        << "code=" << code;  // film 6 at phase 0: source 8
    EXPECT_EQ(ReadFrames(), std::vector<int64_t>{8}) << "code=" << code;
    EXPECT_EQ(DecodedFrames(), std::vector<int64_t>{8}) << "code=" << code;
    EXPECT_EQ(engine_.CallsOf("DecodeFrame")[0].dest,
              code == TAV_PIXEL_RAW_DV ? nullptr : buffer.data());
    EXPECT_EQ(FrameTag(buffer.data()) & 0xFF, 8) << "code=" << code;
    EXPECT_EQ(info, 0u) << "code=" << code;
  }
}

// The split film frame: both buffers prepared from the host's size (fields half of it,
// rounded down), the earlier source frame read and decoded into the host's buffer, then the
// later one into the pulldown buffer without decodeInfo, then the weave given the full size.
TEST_F(PulldownRemovalTest, SplitFilmFrameReadsDecodesAndSizesInOrder) {
  SetPicture(10, 24);  // RGB32: 960 bytes, a field 480
  engine_.onDecodeFrame = [](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                             uint32_t* bufferSize, const uint32_t*,
                             uint32_t* decodeInfo) -> uint32_t {
    std::memset(dest, static_cast<int>(FrameTag(frame)), *bufferSize);
    if (decodeInfo != nullptr) *decodeInfo = TAV_DECODE_INFO_WIDE;
    return TAV_OK;
  };
  std::vector<uint8_t> buffer(1001 + 8, 0xEE);
  uint32_t size = 1001, format = TAV_PIXEL_BGRA32, info = 0xFF;
  ASSERT_EQ(dec_->GetVideoFrame(5, buffer.data(), &size, &format, &info), TAV_OK);

  EXPECT_EQ(ReadFrames(), (std::vector<int64_t>{6, 7}));
  const auto calls = engine_.CallsOf("DecodeFrame");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].frame, 6);
  EXPECT_EQ(calls[0].dest, buffer.data());
  EXPECT_EQ(calls[0].bufferSize, 1001u);
  EXPECT_FALSE(calls[0].decodeInfoNull);
  EXPECT_EQ(calls[1].frame, 7);
  EXPECT_EQ(calls[1].dest, dec_->pulldownFrameBuffer.GetBuffer());
  EXPECT_EQ(calls[1].bufferSize, 1001u);
  EXPECT_TRUE(calls[1].decodeInfoNull);
  EXPECT_EQ(calls[1].pixelFormat, uint32_t{TAV_PIXEL_BGRA32});
  EXPECT_EQ(dec_->pulldownFrameBuffer.GetCapacity(), 1001u);
  EXPECT_EQ(dec_->firstFieldBuffer.GetCapacity(), 500u);
  EXPECT_EQ(dec_->secondFieldBuffer.GetCapacity(), 500u);
  EXPECT_EQ(info, 0u);

  // Even lines from source 6, odd lines from source 7; the weave wrote the picture only.
  for (uint32_t line = 0; line < 24; ++line) {
    for (uint32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(buffer[line * 40 + x], line % 2 == 0 ? 6 : 7) << "line=" << line << " x=" << x;
    }
  }
  for (size_t i = 960; i < 1001; ++i) ASSERT_EQ(buffer[i], 6) << "i=" << i;
  for (size_t i = 1001; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "i=" << i;

  // The buffers are kept: a second split frame allocates nothing.
  alloc_faults::ScopedAlignedAllocFailure fail(1);
  ASSERT_EQ(dec_->GetVideoFrame(1, buffer.data(), &size, &format, &info), TAV_OK);
  EXPECT_EQ(alloc_faults::AlignedAllocCalls(), 0);
}

// Each family weaves the flag-true lines of every plane from the earlier source frame and the
// other lines from the later one; phase 2 splits film frame 3 over sources 4 and 5.
TEST_F(PulldownRemovalTest, EveryFamilyWeavesEvenLinesFromTheEarlierFrame) {
  Open(TAV_FRAMERATE_REMOVE_PULLDOWN, TAV_REPEAT_PATTERN_PHASE2);
  const uint32_t width = 8, height = 8;
  SetPicture(width, height);
  struct Case {
    uint32_t code;
    std::vector<std::pair<uint32_t, uint32_t>> planes;  // lines, bytes a line
  };
  const Case cases[] = {
      {TAV_PIXEL_BGR24, {{8, 24}}},
      {TAV_PIXEL_RGB24, {{8, 24}}},
      {TAV_PIXEL_BGRA32, {{8, 32}}},
      {TAV_PIXEL_RGBA32, {{8, 32}}},
      {TAV_PIXEL_YUY2, {{8, 16}}},
      {TAV_PIXEL_I420, {{8, 8}, {4, 4}, {4, 4}}},
      {TAV_PIXEL_YV12, {{8, 8}, {4, 4}, {4, 4}}},
  };
  for (const Case& c : cases) {
    // Each source picture line says which frame and which line parity it is.
    const auto planes = c.planes;
    engine_.onDecodeFrame = [planes](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                                     uint32_t*, const uint32_t*, uint32_t*) -> uint32_t {
      for (const auto& p : planes) {
        for (uint32_t line = 0; line < p.first; ++line, dest += p.second) {
          std::memset(dest, static_cast<int>(FrameTag(frame) * 2 + line % 2), p.second);
        }
      }
      return TAV_OK;
    };
    size_t bytes = 0;
    for (const auto& p : c.planes) bytes += p.first * p.second;
    std::vector<uint8_t> buffer(bytes, 0xEE);
    uint32_t size = static_cast<uint32_t>(bytes), format = c.code;
    ASSERT_EQ(dec_->GetVideoFrame(3, buffer.data(), &size, &format, nullptr), TAV_OK)
        << "code=" << c.code;
    size_t offset = 0;
    for (const auto& p : c.planes) {
      for (uint32_t line = 0; line < p.first; ++line) {
        for (uint32_t x = 0; x < p.second; ++x) {
          ASSERT_EQ(buffer[offset + line * p.second + x], line % 2 == 0 ? 4 * 2 : 5 * 2 + 1)
              << "code=" << c.code << " plane@" << offset << " line=" << line;
        }
      }
      offset += p.first * p.second;
    }
  }
}

// Codes without a field family: both source frames are read and decoded, then the weave is
// refused and the host's buffer holds the earlier source frame.
TEST_F(PulldownRemovalTest, SplitFilmFrameInAFormatWithoutFieldsIsRefused) {
  engine_.onDecodeFrame = [](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                             uint32_t* bufferSize, const uint32_t* pixelFormat,
                             uint32_t* decodeInfo) -> uint32_t {
    if (*pixelFormat != TAV_PIXEL_RAW_DV)
      std::memset(dest, static_cast<int>(FrameTag(frame)), *bufferSize);
    if (decodeInfo != nullptr) *decodeInfo = TAV_DECODE_INFO_WIDE;
    return TAV_OK;
  };
  const uint32_t codes[] = {TAV_PIXEL_UYVY, TAV_PIXEL_RAW_DV, 10};
  for (uint32_t code : codes) {
    engine_.ClearCalls();
    MemoryFiles::ClearReads();
    std::vector<uint8_t> buffer(kFrameSize, 0xEE);
    uint32_t size = kFrameSize, format = code, info = 0xFF;
    EXPECT_EQ(dec_->GetVideoFrame(1, buffer.data(), &size, &format, &info), TAV_E_WEAVE_FORMAT)
        << "code=" << code;
    EXPECT_EQ(ReadFrames(), (std::vector<int64_t>{1, 2})) << "code=" << code;
    EXPECT_EQ(DecodedFrames(), (std::vector<int64_t>{1, 2})) << "code=" << code;
    EXPECT_EQ(FrameTag(buffer.data()) & 0xFF, 1) << "code=" << code;
    EXPECT_EQ(info, 0u) << "code=" << code;
  }
}

TEST_F(PulldownRemovalTest, SplitFilmFrameWithoutBufferDecodesOnlyTheFirstSource) {
  uint32_t size = 1000, format = TAV_PIXEL_BGRA32, info = 0xFF;
  engine_.onDecodeFrame = [](const uint8_t*, uint8_t*, const uint32_t*, uint32_t*, const uint32_t*,
                             uint32_t* decodeInfo) -> uint32_t {
    *decodeInfo = TAV_DECODE_INFO_WIDE;
    return TAV_E_ENGINE_BUFFER;
  };
  EXPECT_EQ(dec_->GetVideoFrame(1, nullptr, &size, &format, &info), TAV_E_ENGINE_BUFFER);
  const auto calls = engine_.CallsOf("DecodeFrame");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].frame, 1);
  EXPECT_EQ(calls[0].dest, nullptr);
  EXPECT_EQ(info, 0u);
  EXPECT_EQ(dec_->pulldownFrameBuffer.GetBuffer(), nullptr);
}

TEST_F(PulldownRemovalTest, SplitFilmFrameFailures) {
  SetPicture(10, 24);
  struct Case {
    const char* what;
    int failAlloc;       // nth aligned allocation that fails, 0 none
    int64_t failRead;    // source frame whose read fails, -1 none
    int64_t failDecode;  // source frame the engine refuses, -1 none
    uint32_t width;      // picture width the weave is asked for
    uint32_t expected;
    std::vector<int64_t> decoded;
    int firstByte;  // host buffer byte 0 afterwards (0xEE untouched)
    uint32_t info;  // *decodeInfo afterwards
  };
  const Case cases[] = {
      {"pulldown buffer", 1, -1, -1, 10, TAV_E_MEMORY, {}, 0xEE, 0xFF},
      {"first field buffer", 2, -1, -1, 10, TAV_E_MEMORY, {}, 0xEE, 0xFF},
      {"second field buffer", 3, -1, -1, 10, TAV_E_MEMORY, {}, 0xEE, 0xFF},
      {"first source unreadable", 0, 1, -1, 10, TAV_E_VIDEO_READ, {}, 0xEE, 0xFF},
      {"second source unreadable", 0, 2, -1, 10, TAV_E_VIDEO_READ, {1}, 1, 0x1},
      {"first source undecodable", 0, -1, 1, 10, TAV_E_ENGINE_DECODE, {1}, 0xEE, 0x1},
      {"second source undecodable", 0, -1, 2, 10, TAV_E_ENGINE_DECODE, {1, 2}, 1, 0x1},
      {"picture too large for fields", 0, -1, -1, 12, TAV_E_IMAGE_CAPACITY, {1, 2}, 1, 0},
      {"no picture size", 0, -1, -1, 0, TAV_E_IMAGE_ARGUMENT, {1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    Open(TAV_FRAMERATE_REMOVE_PULLDOWN, TAV_REPEAT_PATTERN_PHASE0);
    SetPicture(c.width, 24);
    const int64_t failRead = c.failRead;
    MemoryFiles::FailReadsWhen(kPath, [failRead](const MemoryFileRead& r) {
      return failRead >= 0 && r.position == failRead * kFrameSize;
    });
    const int64_t failDecode = c.failDecode;
    engine_.onDecodeFrame = [failDecode](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                                         uint32_t* bufferSize, const uint32_t*,
                                         uint32_t* decodeInfo) -> uint32_t {
      if (decodeInfo != nullptr) *decodeInfo = TAV_DECODE_INFO_WIDE;
      if (FrameTag(frame) == failDecode) return TAV_E_ENGINE_DECODE;
      std::memset(dest, static_cast<int>(FrameTag(frame)), *bufferSize);
      return TAV_OK;
    };
    std::vector<uint8_t> buffer(1001, 0xEE);
    uint32_t size = 1001, format = TAV_PIXEL_RGBA32, info = 0xFF;
    uint32_t result;
    {
      alloc_faults::ScopedAlignedAllocFailure fail(c.failAlloc);
      result = dec_->GetVideoFrame(1, buffer.data(), &size, &format, &info);
    }
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(DecodedFrames(), c.decoded) << c.what;
    EXPECT_EQ(buffer[0], c.firstByte) << c.what;
    EXPECT_EQ(buffer[1000], c.firstByte) << c.what;
    EXPECT_EQ(info, c.info) << c.what;
  }
}

// A source frame with nothing readable comes from the engine as an earlier frame's picture
// with TAV_W_ENGINE_VIDEO_CONCEALED: the film frame is woven all the same and carries the code.
TEST_F(PulldownRemovalTest, SplitFilmFrameWithASourceServedWholeIsWovenWithItsCode) {
  for (const int64_t concealedSource : {int64_t{1}, int64_t{2}}) {
    Open(TAV_FRAMERATE_REMOVE_PULLDOWN, TAV_REPEAT_PATTERN_PHASE0);
    SetPicture(10, 24);
    engine_.onDecodeFrame = [concealedSource](const uint8_t* frame, uint8_t* dest, const uint32_t*,
                                              uint32_t* bufferSize, const uint32_t*,
                                              uint32_t*) -> uint32_t {
      std::memset(dest, static_cast<int>(FrameTag(frame)), *bufferSize);
      return FrameTag(frame) == concealedSource ? TAV_W_ENGINE_VIDEO_CONCEALED : TAV_OK;
    };
    std::vector<uint8_t> buffer(1001, 0xEE);
    uint32_t size = 1001, format = TAV_PIXEL_RGBA32, info = 0xFF;
    EXPECT_EQ(dec_->GetVideoFrame(1, buffer.data(), &size, &format, &info),
              static_cast<uint32_t>(TAV_W_ENGINE_VIDEO_CONCEALED))
        << "source " << concealedSource;
    EXPECT_EQ(DecodedFrames(), (std::vector<int64_t>{1, 2})) << "source " << concealedSource;
    EXPECT_EQ(buffer[0], 1) << "the even lines come from the earlier source";
    EXPECT_EQ(buffer[10 * 4], 2) << "the odd lines come from the later source";
    EXPECT_EQ(info, 0u);
  }
}

// frameRateMode other than 1 serves the file's frames as they are, whatever the pattern.
TEST_F(PulldownRemovalTest, OtherFrameRateModesServeSourceFrames) {
  const TAV_FRAMERATE_MODE modes[] = {TAV_FRAMERATE_NATIVE, static_cast<TAV_FRAMERATE_MODE>(2)};
  for (TAV_FRAMERATE_MODE mode : modes) {
    Open(mode, TAV_REPEAT_PATTERN_PHASE0);
    std::vector<uint8_t> buffer(64);
    uint32_t size = 64, format = TAV_PIXEL_BGRA32, info = 0;
    for (int64_t n = 0; n < 6; ++n) {
      ASSERT_EQ(dec_->GetVideoFrame(n, buffer.data(), &size, &format, &info), TAV_OK);
    }
    EXPECT_EQ(DecodedFrames(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5})) << "mode=" << mode;
  }
}

}  // namespace
