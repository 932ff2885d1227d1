// Scene detection on real DV through the real engine: the cut clips give their known cuts,
// a replay answers from them, the host decodes pictures and audio on its thread while a scan
// runs, and a release during a scan stops and awaits it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "tests/integration/decoder_session.h"
#include "tests/support/test_paths.h"

namespace {

class ProgressSink final : public ITavSceneChangeNotify {
 public:
  uint32_t Notify(uint32_t kind, uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == TAV_SCENE_NOTIFY_PROGRESS) lastProgress_ = value;
    if (kind == TAV_SCENE_NOTIFY_END) {
      ends_ += 1;
      status_ = value;
    }
    changed_.notify_all();
    return 0;
  }
  uint32_t NotifyError(uint32_t kind) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(kind);
    return 0;
  }
  bool WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(120), [this] { return ends_ > 0; });
  }
  bool WaitForProgress(uint32_t atLeast) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return lastProgress_ >= atLeast || ends_ > 0; });
  }
  int ends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }
  uint32_t status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  std::vector<uint32_t> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t lastProgress_ = 0;
  int ends_ = 0;
  uint32_t status_ = 0xFFFFFFFF;
  std::vector<uint32_t> errors_;
};

std::vector<int64_t> ScenesOf(CTavRawDvDecode* dec) {
  const tav::vector<int64_t>& v = dec->GetSceneList()->scenes;
  return std::vector<int64_t>(v.data, v.data + v.count);
}

// 0 and the first frame of every shot after the first, as the clip's list gives them.
std::vector<int64_t> KnownScenes(const std::string& clip) {
  std::vector<int64_t> scenes{0};
  std::ifstream in(testpaths::TestData(clip + ".txt"));
  for (int64_t cut; in >> cut;) scenes.push_back(cut);
  return scenes;
}

// Runs a scan or replay to its end; the end status.
uint32_t RunScenes(CTavRawDvDecode* dec, int64_t first, int64_t last, uint32_t sensitivity) {
  ProgressSink sink;
  EXPECT_EQ(dec->StartSceneDetect(first, last, sensitivity, &sink, 0), TAV_OK);
  EXPECT_TRUE(sink.WaitForEnd());
  EXPECT_TRUE(sink.errors().empty());
  return sink.status();
}

TEST(SceneRealDvTest, CutClipsGiveTheirCuts) {
  for (const std::string clip : {"scene_cuts", "scene_cuts_pal"}) {
    session::Decoder dec(testpaths::TestData(clip + ".dv"));
    ASSERT_EQ(dec.created(), TAV_OK) << testpaths::TestData(clip + ".dv");
    ASSERT_EQ(dec.Probe(), TAV_OK) << clip;
    const int64_t frames = dec.video().frameCount;
    const std::vector<int64_t> known = KnownScenes(clip);
    ASSERT_GT(known.size(), 1u) << clip;
    for (uint32_t sensitivity : {5u, 9u}) {
      EXPECT_EQ(RunScenes(dec.get(), 0, frames - 1, sensitivity), TAV_SCENE_COMPLETED);
      EXPECT_EQ(ScenesOf(dec.get()), known) << clip << " at sensitivity " << sensitivity;
    }
    // Inside the last scan's range: a replay, which lists the cuts after its start.
    const int64_t from = known[2] - 1;
    std::vector<int64_t> expected{from};
    for (size_t i = 2; i + 1 < known.size(); ++i) expected.push_back(known[i]);
    EXPECT_EQ(RunScenes(dec.get(), from, known.back() - 1, 9), TAV_SCENE_COMPLETED);
    EXPECT_EQ(ScenesOf(dec.get()), expected) << clip;
  }
}

TEST(SceneRealDvTest, HostDecodesPicturesAndAudioWhileAScanRuns) {
  const std::string path = testpaths::TestData("demo_clip.dv");
  // The lists and the pictures and audio with the decoder to itself.
  session::Decoder alone(path);
  ASSERT_EQ(alone.created(), TAV_OK) << path;
  ASSERT_EQ(alone.Probe(), TAV_OK);
  const int64_t frames = alone.video().frameCount;
  std::vector<int64_t> expected[2];
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(RunScenes(alone.get(), 0, frames - 1, 6 + i), TAV_SCENE_COMPLETED);
    expected[i] = ScenesOf(alone.get());
    EXPECT_GT(expected[i].size(), 1u) << "a clip of several shots";
  }

  session::Decoder dec(path);
  ASSERT_EQ(dec.Probe(), TAV_OK);
  ASSERT_GT(dec.info()->audioStreams.size(), 0u);
  const uint32_t channels = dec.info()->audioStreams[0]->channels;
  int64_t n = 0;
  for (int run = 0; run < 6; ++run) {
    // Sensitivities take turns, so that every run scans instead of replaying.
    ProgressSink sink;
    ASSERT_EQ(dec.get()->StartSceneDetect(0, frames - 1, 6 + run % 2, &sink, -1), TAV_OK);
    for (int served = 0; dec.get()->IsSceneDetecting() || served < 2; ++served, ++n) {
      const int64_t frame = (n * 37) % frames;
      const session::Picture picture = dec.Frame(frame, TAV_PIXEL_BGRA32);
      EXPECT_EQ(picture.code, TAV_OK) << "frame " << frame;
      EXPECT_EQ(picture.bytes, alone.Frame(frame, TAV_PIXEL_BGRA32).bytes) << "frame " << frame;
      const session::Audio audio = dec.Samples(frame * 1500, 3000, channels, 0, true);
      EXPECT_TRUE(audio.code == TAV_OK || audio.code == TAV_W_AUDIO_SILENCE) << audio.code;
      EXPECT_EQ(audio.data, alone.Samples(frame * 1500, 3000, channels, 0, true).data)
          << "frame " << frame;
    }
    ASSERT_TRUE(sink.WaitForEnd());
    EXPECT_EQ(sink.status(), TAV_SCENE_COMPLETED) << "run " << run;
    EXPECT_EQ(ScenesOf(dec.get()), expected[run % 2]) << "run " << run;
  }
}

// A range is held to the file's frames, whatever its ends: a run over the largest range ends
// with the list of the whole file, and the record tells the range scanned.
TEST(SceneRealDvTest, RangesAreHeldToTheFilesFrames) {
  const std::string path = testpaths::TestData("scene_cuts_pal.dv");
  session::Decoder whole(path);
  ASSERT_EQ(whole.Probe(), TAV_OK) << path;
  const int64_t frames = whole.video().frameCount;
  ASSERT_EQ(RunScenes(whole.get(), 0, frames - 1, 5), TAV_SCENE_COMPLETED);
  const std::vector<int64_t> all = ScenesOf(whole.get());
  struct Case {
    int64_t first, last;
    int64_t heldFirst, heldLast;
    std::vector<int64_t> scenes;
  };
  const Case cases[] = {
      {0, INT64_MAX, 0, frames - 1, all},
      {INT64_MIN, INT64_MAX, 0, frames - 1, all},
      {-7, frames + 1000000, 0, frames - 1, all},
      {frames - 2, INT64_MAX, frames - 2, frames - 1, {frames - 2}},
  };
  for (const Case& c : cases) {
    session::Decoder dec(path);  // a scan of its own, not a replay
    ASSERT_EQ(dec.Probe(), TAV_OK);
    uint32_t status = 0;
    uint32_t started = 0;
    ASSERT_TRUE(dec.Scan(c.first, c.last, 5, &status, &started, std::chrono::seconds(30)))
        << c.first << ".." << c.last << ": the run did not end";
    ASSERT_EQ(started, TAV_OK);
    EXPECT_EQ(status, TAV_SCENE_COMPLETED) << c.first << ".." << c.last;
    const TAV_SCENE_LIST* list = dec.get()->GetSceneList();
    EXPECT_EQ(list->startFrame, c.heldFirst) << c.first << ".." << c.last;
    EXPECT_EQ(list->endFrame, c.heldLast) << c.first << ".." << c.last;
    EXPECT_EQ(ScenesOf(dec.get()), c.scenes) << c.first << ".." << c.last;
  }
}

TEST(SceneRealDvTest, ReleaseDuringAScanStopsAndAwaitsIt) {
  // A long file that costs no disk: the clip, then a hole of 100000 frames of zeros.
  const std::string path = testpaths::Scratch("long_scene_scan.dv");
  testpaths::WriteAll(path, testpaths::ReadAll(testpaths::TestData("scene_cuts.dv")));
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(100000) * 120000 + 39600000), 0);
  ProgressSink sink;
  {
    CTavRawDvDecode* dec = nullptr;
    TAV_OPEN_MODE mode = {};
    ASSERT_EQ(TavCreateRawDvDecode(&dec, testpaths::Wide(path).c_str(), mode, TAV_FRAMERATE_NATIVE,
                                   TAV_REPEAT_PATTERN_NONE),
              TAV_OK);
    TAV_STREAM_INFO* info = nullptr;
    ASSERT_EQ(dec->GetStreamInfo(&info), TAV_OK);
    dec->ReleaseStreamInfo(info);
    ASSERT_EQ(dec->StartSceneDetect(0, INT64_MAX, 5, &sink, 0), TAV_OK);
    ASSERT_TRUE(sink.WaitForProgress(1));
    dec->Release();
  }
  // The end notification came before Release returned.
  EXPECT_EQ(sink.ends(), 1);
  EXPECT_EQ(sink.status(), TAV_SCENE_STOPPED);
}

}  // namespace
