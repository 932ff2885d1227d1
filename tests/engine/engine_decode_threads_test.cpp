// The decode threads: one frame's DIF sequences shared by a small pool that the engine starts on
// its first decode and joins on Release. An engine that never decodes starts no thread, and the
// picture is the same however many threads make it.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/dv_engine.h"
#include "interface/tav_raw_dv_decode.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/test_paths.h"

namespace {

using enginetest::Frames;

// Threads of this process (Linux); -1 where the count cannot be read.
int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// A joined thread can still be listed for a moment after its join returns (the kernel wakes
// the joiner before it has released the thread): the count once it has held for 20 ms, or
// the count that equals `want`, whichever comes first, within two seconds.
int SettledThreadCount(int want = -1) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  int count = ThreadCount();
  Clock::time_point since = Clock::now();
  while (count != want && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int now = ThreadCount();
    if (now != count) {
      count = now;
      since = Clock::now();
    } else if (want < 0 && Clock::now() - since >= std::chrono::milliseconds(20)) {
      break;
    }
  }
  return count;
}

uint32_t Decode(ITavDvEngine* engine, const std::vector<uint8_t>& frame, uint32_t frameSize,
                uint32_t format, std::vector<uint8_t>* picture) {
  uint32_t size = static_cast<uint32_t>(picture->size());
  return engine->DecodeFrame(frame.data(), picture->data(), &frameSize, &size, &format, nullptr);
}

TEST(EngineDecodeThreadsTest, StartedOnFirstDecodeAndJoinedOnRelease) {
  // A thread started and joined first, so that threads the runtime starts with the first one
  // (ThreadSanitizer's own) are counted before.
  std::thread([] {}).join();
  const int before = SettledThreadCount();
  if (before < 0) GTEST_SKIP() << "no /proc/self/task";
  const auto frames = Frames(testpaths::TestData("ntsc_48k.dv"), kDvFrameSize525, 1);
  ASSERT_FALSE(frames.empty());

  ITavDvEngine* idle = CreateTavDvEngineWithThreads(4);
  ASSERT_NE(idle, nullptr);
  std::vector<uint8_t> probe(kDvMaxFrameSize, 0);
  std::copy(frames[0].begin(), frames[0].end(), probe.begin());
  TAV_DV_STREAM_PARAM param;
  EXPECT_EQ(idle->GetStreamParam(probe.data(), &param), 0u);
  uint32_t count = 0;
  EXPECT_EQ(idle->GetAudioSampleCount(frames[0].data(), &count, 0, 0, 2, 48000), 0u);
  EXPECT_EQ(ThreadCount(), before) << "an engine that does not decode starts no thread";
  idle->Release();

  ITavDvEngine* engine = CreateTavDvEngineWithThreads(4);
  ASSERT_NE(engine, nullptr);
  std::vector<uint8_t> picture(720 * 480 * 4);
  ASSERT_EQ(Decode(engine, frames[0], kDvFrameSize525, TAV_PIXEL_BGRA32, &picture), 0u);
  EXPECT_EQ(ThreadCount(), before + 3) << "three helpers beside the caller";
  ASSERT_EQ(Decode(engine, frames[0], kDvFrameSize525, TAV_PIXEL_BGRA32, &picture), 0u);
  EXPECT_EQ(ThreadCount(), before + 3) << "the pool is kept between decodes";
  engine->Release();
  EXPECT_EQ(SettledThreadCount(before), before) << "Release joins the helpers";
}

// Every format of both systems, decoded by one thread and by a pool, byte for byte the same.
TEST(EngineDecodeThreadsTest, SamePictureOnAnyNumberOfThreads) {
  struct FileCase {
    const char* name;
    uint32_t frameSize;
    uint32_t height;
  };
  const FileCase files[] = {{"scene_cuts.dv", kDvFrameSize525, 480},
                            {"scene_cuts_pal.dv", kDvFrameSize625, 576},
                            {"dvcpro_pal.dv", kDvFrameSize625, 576}};
  const uint32_t formats[] = {TAV_PIXEL_BGRA32, TAV_PIXEL_YUY2, TAV_PIXEL_I420};
  enginetest::EnginePtr single(CreateTavDvEngineWithThreads(1));
  enginetest::EnginePtr pooled(CreateTavDvEngineWithThreads(6));
  ASSERT_NE(single, nullptr);
  ASSERT_NE(pooled, nullptr);
  for (const FileCase& file : files) {
    const auto frames = Frames(testpaths::TestData(file.name), file.frameSize, 12);
    ASSERT_FALSE(frames.empty()) << file.name;
    for (uint32_t format : formats) {
      std::vector<uint8_t> a(720 * file.height * 4), b(720 * file.height * 4);
      for (size_t n = 0; n < frames.size(); n += 3) {
        ASSERT_EQ(Decode(single.get(), frames[n], file.frameSize, format, &a), 0u);
        ASSERT_EQ(Decode(pooled.get(), frames[n], file.frameSize, format, &b), 0u);
        ASSERT_EQ(a, b) << file.name << " format " << format << " frame " << n;
      }
    }
  }
}

}  // namespace
