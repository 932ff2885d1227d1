// Read-ahead against the synchronous path: the same script of host calls on two decoders of
// one real DV file, one opened with the sequential hint (reads ahead) and one with the
// random-access hint (never does), must give the same codes, *bufferSize, *decodeInfo and
// every byte of the host's buffer, slack and guard included.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_worker_pool.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/test_paths.h"
#include "video/read_ahead.h"

namespace {

enum class Op {
  kFrames,     // GetVideoFrame for first..last (a step of -1 when last < first)
  kAlternate,  // first..last, the format switching between `format` and `other` each frame
  kClose,
  kOpen,
  kProbe,
  kReleaseBuffers,  // kind = `format`
  kOthers,          // GetAudio in both modes, ReadRawFrame and QueryFirstFrame at frame `first`
};

struct Step {
  Op op;
  int64_t first = 0;
  int64_t last = 0;
  uint32_t format = 0;
  int32_t slack = 0;  // bytes added to (or taken from) the picture's size
  uint32_t other = 0;
};

Step Frames(int64_t first, int64_t last, uint32_t format, int32_t slack = 0) {
  return {Op::kFrames, first, last, format, slack, 0};
}
Step Alternate(int64_t first, int64_t last, uint32_t format, uint32_t other) {
  return {Op::kAlternate, first, last, format, 0, other};
}
Step Just(Op op, uint32_t kind = 0) { return {op, 0, 0, kind, 0, 0}; }
Step Others(int64_t at) { return {Op::kOthers, at, at, 0, 0, 0}; }

struct Case {
  const char* name;
  const char* file;
  TAV_FRAMERATE_MODE rate;
  TAV_REPEAT_PATTERN_24P pattern;
  bool readsAhead;  // a run of consecutive requests is in the script
  std::vector<Step> steps;
};

constexpr uint32_t kBgra = TAV_PIXEL_BGRA32;
constexpr uint32_t kYuy2 = TAV_PIXEL_YUY2;
constexpr uint32_t kI420 = TAV_PIXEL_I420;
constexpr uint32_t kRgb24 = TAV_PIXEL_RGB24;
constexpr uint32_t kUyvy = TAV_PIXEL_UYVY;
constexpr uint32_t kRaw = TAV_PIXEL_RAW_DV;
constexpr auto kNative = TAV_FRAMERATE_NATIVE;
constexpr auto kFilm = TAV_FRAMERATE_REMOVE_PULLDOWN;
constexpr auto kNoPattern = TAV_REPEAT_PATTERN_NONE;
constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

// pal_48k and ntsc_48k hold 25 and 30 frames, dv100_1080_50_ten 10, film24_phase0 and _phase2 25
// and 23 film frames, video_bit_flips 60 frames with damaged ones among them.
const Case kCases[] = {
    {"sequential 625/50 BGRA, on past the end",
     "pal_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 27, kBgra)}},
    {"sequential 525/60 in four formats, one after the other",
     "ntsc_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 9, kI420), Frames(10, 19, kYuy2), Frames(20, 29, kRgb24), Frames(0, 29, kRaw)}},
    {"buffers larger than the picture, then too small",
     "ntsc_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 12, kBgra, 4096), Frames(13, 20, kBgra, -1), Frames(21, 29, kRaw, 77)}},
    {"buffers too large for the ring's extra slots, then small again",
     "pal_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 11, kBgra, 1 << 20), Frames(12, 24, kBgra), Frames(25, 29, kBgra, 1 << 20)}},
    {"1080/50i BGRA, the largest picture, on past the end",
     "dv100_1080_50_ten.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 11, kBgra)}},
    {"backwards", "pal_48k.dv", kNative, kNoPattern, false, {Frames(24, 0, kBgra)}},
    {"jumps between runs",
     "ntsc_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 6, kBgra), Frames(20, 25, kBgra), Frames(3, 9, kBgra), Frames(9, 9, kBgra),
      Frames(28, 29, kBgra)}},
    {"formats alternating frame by frame, then runs of each",
     "pal_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Alternate(0, 9, kBgra, kI420), Frames(10, 14, kYuy2), Frames(15, 19, kI420),
      Alternate(20, 24, kRaw, kBgra)}},
    {"pulldown phase 0, film frames in woven and unwoven formats",
     "film24_phase0.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE0,
     true,
     {Frames(0, 12, kBgra), Frames(13, 19, kI420), Frames(0, 9, kUyvy), Frames(10, 26, kYuy2)}},
    {"pulldown phase 2, raw and RGB24",
     "film24_phase2.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE2,
     true,
     {Frames(0, 11, kRaw), Frames(12, 24, kRgb24)}},
    {"pulldown of 50 Mb/s 525/60, woven and raw",
     "film24_dv50_phase0.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE0,
     true,
     {Frames(0, 6, kBgra), Frames(7, 13, kRaw)}},
    {"pulldown of 1080/60i, top field first, woven formats on past the end",
     "film24_1080_phase0.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE0,
     true,
     {Frames(0, 6, kYuy2), Frames(7, 13, kI420)}},
    {"closed and reopened mid-stream",
     "ntsc_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 9, kBgra), Just(Op::kClose), Frames(10, 14, kBgra), Just(Op::kOpen),
      Frames(15, 29, kBgra)}},
    {"re-probed mid-stream",
     "pal_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 9, kI420), Just(Op::kProbe), Frames(10, 24, kI420)}},
    {"buffers released mid-stream, every kind",
     "film24_phase0.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE0,
     true,
     {Frames(0, 6, kBgra), Just(Op::kReleaseBuffers, 1), Frames(7, 12, kBgra),
      Just(Op::kReleaseBuffers, 0), Frames(13, 17, kBgra), Just(Op::kReleaseBuffers, 2),
      Frames(18, 24, kBgra)}},
    {"the other operations between frames",
     "ntsc_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 4, kBgra), Others(5), Frames(5, 9, kBgra), Others(29), Frames(10, 14, kBgra),
      Others(0), Frames(15, 29, kBgra)}},
    {"damaged frames on the way",
     "damaged/video_bit_flips.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(0, 59, kBgra), Frames(0, 59, kRaw)}},
    // Frame numbers no file holds, up to the last one 64 bits give, between ordinary runs.
    {"runs at the ends of the 64-bit range",
     "pal_48k.dv",
     kNative,
     kNoPattern,
     true,
     {Frames(kMax - 4, kMax, kBgra), Frames(0, 5, kBgra), Frames(kMax - 2, kMax, kRaw),
      Others(kMax), Frames(6, 9, kBgra), Frames(kMin, kMin + 3, kBgra), Frames(10, 24, kBgra)}},
    {"film frames at the ends of the 64-bit range",
     "film24_phase0.dv",
     kFilm,
     TAV_REPEAT_PATTERN_PHASE0,
     true,
     {Frames(0, 4, kBgra), Frames(kMax - 3, kMax, kBgra), Frames(5, 9, kBgra),
      Frames(kMax / 5 - 3, kMax / 5, kI420), Frames(kMin, kMin + 2, kBgra), Frames(10, 24, kBgra)}},
};

// Everything one call shows the host.
struct Outcome {
  uint32_t code = 0;
  uint32_t bufferSize = 0;
  uint32_t decodeInfo = 0;
  std::vector<uint8_t> bytes;
  bool operator==(const Outcome& o) const {
    return code == o.code && bufferSize == o.bufferSize && decodeInfo == o.decodeInfo &&
           bytes == o.bytes;
  }
};

class Host {
 public:
  Host(const Case& c, uint8_t openFlag) {
    TAV_OPEN_MODE mode = {};
    mode.openFlag = openFlag;
    const std::string path = testpaths::TestData(c.file);
    created_ = TavCreateRawDvDecode(&dec_, testpaths::Wide(path).c_str(), mode, c.rate, c.pattern);
    if (created_ == TAV_OK) Probe();
  }
  ~Host() {
    if (dec_ != nullptr) dec_->Release();
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool ok() const { return created_ == TAV_OK && probed_ == TAV_OK; }
  CTavRawDvDecodeImpl* impl() const { return static_cast<CTavRawDvDecodeImpl*>(dec_); }

  void Run(const Step& step, std::vector<Outcome>* out) {
    switch (step.op) {
      case Op::kFrames:
      case Op::kAlternate: {
        const int64_t direction = step.last < step.first ? -1 : 1;
        for (int64_t n = step.first;; n += direction) {
          const bool other = step.op == Op::kAlternate && (n - step.first) % 2 == 1;
          out->push_back(Frame(n, other ? step.other : step.format, step.slack));
          if (n == step.last) break;
        }
        break;
      }
      case Op::kClose:
        dec_->CloseFile();
        break;
      case Op::kOpen:
        out->push_back(Code(dec_->OpenFile()));
        break;
      case Op::kProbe:
        out->push_back(Code(Probe()));
        break;
      case Op::kReleaseBuffers:
        out->push_back(Code(dec_->ReleaseBuffers(step.format, 1)));
        break;
      case Op::kOthers: {
        // A sample inside the frame (for the frames of a file; beyond any file, the last one).
        const int64_t sample = step.first <= INT64_MAX / 1600 ? step.first * 1600 : INT64_MAX;
        Outcome audio;
        std::vector<uint8_t> samples(3000 * 4);
        uint32_t bytes = static_cast<uint32_t>(samples.size());
        audio.code = dec_->GetAudio(sample, 3000, samples.data(), &bytes, 2, 0, true);
        audio.bufferSize = bytes;
        audio.bytes = samples;
        out->push_back(audio);
        bytes = static_cast<uint32_t>(samples.size());
        audio.code = dec_->GetAudio(sample, 0, samples.data(), &bytes, 1, 0, false);
        audio.bufferSize = bytes;
        audio.bytes = samples;
        out->push_back(audio);
        Outcome raw;
        raw.bytes.assign(frameSize_, 0);
        raw.code = dec_->ReadRawFrame(step.first, raw.bytes.data());
        out->push_back(raw);
        out->push_back(Code(dec_->QueryFirstFrame(1, 0)));
        break;
      }
    }
  }

 private:
  static Outcome Code(uint32_t code) {
    Outcome o;
    o.code = code;
    return o;
  }

  uint32_t Probe() {
    TAV_STREAM_INFO* info = nullptr;
    probed_ = dec_->GetStreamInfo(&info);
    if (probed_ == TAV_OK) {
      video_ = *info->videoStreams[0];
      frameSize_ = tav::FrameSize(video_);
      dec_->ReleaseStreamInfo(info);
    }
    return probed_;
  }

  // The buffer as the host sees it afterwards: the size told to the decoder and guard bytes.
  Outcome Frame(int64_t n, uint32_t format, int32_t slack) {
    const uint32_t size =
        static_cast<uint32_t>(static_cast<int64_t>(tav::PictureSize(format, video_)) + slack);
    Outcome o;
    o.bytes.assign(size + session::kGuardBytes, session::kGuardByte);
    o.bufferSize = size;
    o.decodeInfo = 0xDEADBEEF;
    uint32_t pixelFormat = format;
    o.code = dec_->GetVideoFrame(n, o.bytes.data(), &o.bufferSize, &pixelFormat, &o.decodeInfo);
    return o;
  }

  CTavRawDvDecode* dec_ = nullptr;
  uint32_t created_ = 0;
  uint32_t probed_ = 0;
  uint32_t frameSize_ = 0;
  TAV_VIDEO_STREAM_INFO video_{};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadAheadTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadAheadTest, GivesWhatTheSynchronousPathGives) {
  const Case& c = GetParam();
  Host synchronous(c, 1);
  Host ahead(c, 0);
  ASSERT_TRUE(synchronous.ok() && ahead.ok()) << c.file;
  std::vector<Outcome> expected;
  std::vector<Outcome> got;
  for (const Step& step : c.steps) {
    synchronous.Run(step, &expected);
    ahead.Run(step, &got);
  }
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].code, expected[i].code) << "call " << i;
    EXPECT_EQ(got[i].bufferSize, expected[i].bufferSize) << "call " << i;
    EXPECT_EQ(got[i].decodeInfo, expected[i].decodeInfo) << "call " << i;
    EXPECT_TRUE(got[i].bytes == expected[i].bytes) << "bytes of call " << i;
  }

  EXPECT_EQ(synchronous.impl()->framesServedAhead, 0u);
  EXPECT_EQ(synchronous.impl()->readAhead, nullptr);
  if (!c.readsAhead) {
    EXPECT_EQ(ahead.impl()->framesServedAhead, 0u);
    EXPECT_EQ(ahead.impl()->readAhead, nullptr);
  } else if (TavAvailableCores() > 1) {
    EXPECT_GT(ahead.impl()->framesServedAhead, 0u) << "nothing came from the ring";
  }
}

INSTANTIATE_TEST_SUITE_P(AccessPatterns, ReadAheadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

int ThreadCount() {
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int n = 0;
  while (::readdir(dir) != nullptr) ++n;
  ::closedir(dir);
  return n - 2;
}

// A host walking frames while a scene run reads the same file on its own threads, released
// at every point of the walk: the workers end with their decoder and leave no thread behind.
void WalkDuringASceneRunAndRelease(int64_t walked) {
  session::Decoder dec(testpaths::TestData("pal_48k.dv"));
  ASSERT_EQ(dec.created(), 0u);
  ASSERT_EQ(dec.Probe(), 0u);
  session::SceneSink sink;
  ASSERT_EQ(dec.get()->StartSceneDetect(0, 24, 5, &sink, 0), 0u);
  for (int64_t n = 0; n < walked; ++n) {
    ASSERT_EQ(dec.Frame(n, kBgra).code, 0u) << n;
  }
  // A run's end comes before the decoder goes, as the host's contract wants.
  ASSERT_TRUE(sink.WaitForEnd(std::chrono::seconds(60)));
}

TEST(ReadAheadLifeTest, ReleasedMidStreamDuringASceneRunLeavesNoWorker) {
  // A first decoder brings up what lives for the whole process (a sanitizer's own thread).
  WalkDuringASceneRunAndRelease(24);
  const int threadsBefore = ThreadCount();
  for (int64_t walked : {2, 3, 7, 24}) WalkDuringASceneRunAndRelease(walked);
  int threadsAfter = ThreadCount();
  for (int i = 0; i < 200 && threadsAfter != threadsBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threadsAfter = ThreadCount();
  }
  EXPECT_EQ(threadsAfter, threadsBefore);
}

// The workers are one a core already: each adds its own thread and no engine threads, which
// would put several decoding threads on every core.
TEST(ReadAheadLifeTest, EachWorkerIsOneThread) {
  if (TavAvailableCores() <= 1) GTEST_SKIP() << "no read-ahead on one core";
  session::Decoder dec(testpaths::TestData("pal_48k.dv"));
  ASSERT_EQ(dec.created(), 0u);
  ASSERT_EQ(dec.Probe(), 0u);
  // Two requests decode on the host's thread (its engine's threads start) and start nothing.
  for (int64_t n = 0; n < 2; ++n) ASSERT_EQ(dec.Frame(n, kBgra).code, 0u) << n;
  const int threadsBefore = ThreadCount();
  for (int64_t n = 2; n < 25; ++n) ASSERT_EQ(dec.Frame(n, kBgra).code, 0u) << n;
  const auto* impl = static_cast<CTavRawDvDecodeImpl*>(dec.get());
  ASSERT_NE(impl->readAhead, nullptr);
  const uint32_t workers = impl->readAhead->GetCounts().workers;
  EXPECT_GT(workers, 0u);
  EXPECT_LE(ThreadCount(), threadsBefore + static_cast<int>(workers));
}

// A file removed after the probe: the decoder's own descriptor still reads it, and so do the
// workers, which read through it rather than by the file's name.
TEST(ReadAheadLifeTest, ReadsAFileRemovedAfterTheProbe) {
  const std::string path = testpaths::Scratch("removed.dv");
  testpaths::WriteAll(path, testpaths::ReadAll(testpaths::TestData("pal_48k.dv")));
  session::Decoder reference(testpaths::TestData("pal_48k.dv"), 1);
  session::Decoder dec(path);
  ASSERT_EQ(reference.created(), 0u);
  ASSERT_EQ(dec.created(), 0u);
  ASSERT_EQ(reference.Probe(), 0u);
  ASSERT_EQ(dec.Probe(), 0u);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  for (int64_t n = 0; n < 25; ++n) {
    const session::Picture got = dec.Frame(n, kI420);
    const session::Picture want = reference.Frame(n, kI420);
    ASSERT_EQ(got.code, want.code) << n;
    ASSERT_TRUE(got.bytes == want.bytes) << n;
  }
  if (TavAvailableCores() > 1) {
    EXPECT_GT(static_cast<CTavRawDvDecodeImpl*>(dec.get())->framesServedAhead, 0u);
  }
}

// Frames rewritten three ahead of a reader that reads ahead, as a capture still being written
// or a repair in place would: every request gets the frame's bytes as they are when it asks,
// as one call at a time would give. Each rewrite is repeated until the file's modification
// time shows it (the file system's clock ticks in steps of a few milliseconds).
TEST(ReadAheadLifeTest, FramesRewrittenAheadOfTheReaderComeBackRewritten) {
  constexpr int64_t kFrames = 48;
  constexpr size_t kFrame = 144000;
  const std::vector<uint8_t> source = testpaths::ReadAll(testpaths::TestData("scene_cuts_pal.dv"));
  ASSERT_GE(source.size(), 2 * kFrames * kFrame);
  const std::string path = testpaths::Scratch("rewritten_ahead.dv");
  testpaths::WriteAll(path,
                      std::vector<uint8_t>(source.begin(), source.begin() + kFrames * kFrame));
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat before;
  ASSERT_EQ(::fstat(fd, &before), 0);
  // Frame n of the file becomes frame n + kFrames of the source: another shot's picture.
  auto rewrite = [&](int64_t n) {
    const uint8_t* bytes = source.data() + (n + kFrames) * kFrame;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      ASSERT_EQ(::pwrite(fd, bytes, kFrame, static_cast<off_t>(n * kFrame)),
                static_cast<ssize_t>(kFrame));
      struct stat after;
      ASSERT_EQ(::fstat(fd, &after), 0);
      if (after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
          after.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
        before = after;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the modification time never changed";
  };

  session::Decoder dec(path);
  ASSERT_EQ(dec.created(), 0u);
  ASSERT_EQ(dec.Probe(), 0u);
  int stale = 0;
  for (int64_t n = 0; n + 3 < kFrames; ++n) {
    if (n % 2 == 0) rewrite(n + 3);  // every other step: read-ahead still serves between
    const session::Picture got = dec.Frame(n, kRaw);
    ASSERT_EQ(got.code, 0u) << n;
    const bool rewritten = n >= 3 && (n - 3) % 2 == 0;
    const uint8_t* want = source.data() + (rewritten ? n + kFrames : n) * kFrame;
    if (!std::equal(got.bytes.begin(), got.bytes.end(), want)) ++stale;
  }
  ::close(fd);
  EXPECT_EQ(stale, 0) << "frames served with the bytes they had before they were rewritten";
  if (TavAvailableCores() > 1) {
    EXPECT_NE(static_cast<CTavRawDvDecodeImpl*>(dec.get())->readAhead, nullptr);
  }
}

}  // namespace
