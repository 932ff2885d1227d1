// Scene detection under concurrency (meant to run under ThreadSanitizer too): many runs
// stopped at random points, starts right after and from inside an end notification, and
// releasing the decoder during a run and from inside the sink.
#include <atomic>
#include <random>

#include "tests/unit/scene_test_fixture.h"

namespace scenetest {
namespace {

class SceneConcurrencyTest : public SceneTest {
 protected:
  // Isolated jumps, so that a scan from 0 or 10 and a replay of either list the same frames.
  void ArrangeJumps() {
    Open(200);
    for (int64_t n : kJumps) diffs_[n] = 100000;
  }
  static std::vector<int64_t> Expected(int64_t start, int64_t end) {
    std::vector<int64_t> out{start};
    for (int64_t n : kJumps) {
      if (n >= start + 2 && n <= end) out.push_back(n);
    }
    return out;
  }
  // The events of one run, each checked for the guarantees every run gives.
  static void ExpectWellOrdered(const std::vector<SinkEvent>& events, int run) {
    ASSERT_FALSE(events.empty()) << "run " << run;
    const SinkEvent& end = events.back();
    ASSERT_EQ(end.kind, TAV_SCENE_NOTIFY_END) << "run " << run << ": " << events;
    EXPECT_FALSE(end.detecting) << "run " << run;
    EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_END), 1) << "run " << run;
    const auto progress = ProgressOf(events);
    for (size_t i = 1; i < progress.size(); ++i) {
      EXPECT_GT(progress[i], progress[i - 1]) << "run " << run;
    }
    for (uint32_t p : progress) EXPECT_LE(p, 10000u) << "run " << run;
  }
  static constexpr int64_t kJumps[] = {20, 45, 80, 130, 170};
};

TEST_F(SceneConcurrencyTest, ThousandRunsStoppedAtRandomPoints) {
  ArrangeJumps();
  struct Request {
    int64_t start, end;
    uint32_t sensitivity;
  };
  const Request requests[] = {{0, 199, 9}, {0, 199, 8}, {10, 150, 9}, {10, 150, 8}};
  std::mt19937 random(20240611);
  int completed = 0, stopped = 0;
  for (int run = 0; run < 1000; ++run) {
    const Request& r = requests[random() % 4];
    sink_.Clear();
    ASSERT_EQ(dec_->StartSceneDetect(r.start, r.end, r.sensitivity, &sink_, 0), TAV_OK);
    // Spin for 0 to 400 us: from before the watcher begins to after the run has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 400);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (random() % 8 != 0) dec_->StopSceneDetect();
    ASSERT_TRUE(sink_.WaitForEnds()) << "run " << run;
    const auto events = sink_.Events();
    ExpectWellOrdered(events, run);
    EXPECT_FALSE(dec_->IsSceneDetecting());
    const int64_t status = EndStatusOf(events);
    if (status == TAV_SCENE_COMPLETED) {
      ++completed;
      EXPECT_EQ(Scenes(), Expected(r.start, r.end)) << "run " << run;
    } else {
      ++stopped;
      EXPECT_EQ(status, TAV_SCENE_STOPPED) << "run " << run;
      EXPECT_TRUE(Scenes().empty()) << "run " << run;
    }
    if (run % 100 == 99) engine_->ClearCalls();
  }
  EXPECT_GT(completed, 0);
  EXPECT_GT(stopped, 0);
}

TEST_F(SceneConcurrencyTest, StartRightAfterAnEndNotification) {
  ArrangeJumps();
  // Two sinks taking turns; each signals the host as soon as its end notification begins,
  // and the host starts the next run while that watcher is still finishing.
  RecordingSink sinks[2];
  std::mutex mutex;
  std::condition_variable ended;
  int endsSeen = 0;
  for (RecordingSink& s : sinks) {
    s.decoder = dec_;
    s.onEnd = [&](uint32_t) {
      std::lock_guard<std::mutex> lock(mutex);
      ++endsSeen;
      ended.notify_all();
    };
  }
  const int runs = 200;
  for (int run = 0; run < runs; ++run) {
    ASSERT_EQ(dec_->StartSceneDetect(0, 60 + run % 3, 9 - run % 2, &sinks[run % 2], 0), TAV_OK)
        << "run " << run;
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(10), [&] { return endsSeen > run; }));
  }
  ASSERT_TRUE(sinks[0].WaitForEnds(runs / 2));
  ASSERT_TRUE(sinks[1].WaitForEnds(runs / 2));
  for (RecordingSink& s : sinks) {
    const auto events = s.Events();
    EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_END), runs / 2);
    EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_START), runs / 2);
    // Each run's messages come before its own end and after the previous one's.
    int open = 0;
    for (const SinkEvent& e : events) {
      if (e.error) continue;
      if (e.kind == TAV_SCENE_NOTIFY_START) ++open;
      if (e.kind == TAV_SCENE_NOTIFY_END) --open;
      EXPECT_TRUE(open == 0 || open == 1) << events;
      if (e.kind == TAV_SCENE_NOTIFY_END) {
        EXPECT_EQ(e.value, TAV_SCENE_COMPLETED);
      }
    }
  }
}

TEST_F(SceneConcurrencyTest, StartFromInsideTheEndNotification) {
  ArrangeJumps();
  std::atomic<int> started{1};
  const int runs = 50;
  sink_.onEnd = [&](uint32_t) {
    if (started.load() < runs) {
      ++started;
      EXPECT_EQ(
          dec_->StartSceneDetect(0, 40 + started.load() % 5, 8 + started.load() % 2, &sink_, 0),
          TAV_OK);
    }
  };
  ASSERT_EQ(dec_->StartSceneDetect(0, 40, 9, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds(runs));
  const auto events = sink_.Events();
  EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_END), runs);
  for (const SinkEvent& e : events) {
    if (!e.error && e.kind == TAV_SCENE_NOTIFY_END) {
      EXPECT_EQ(e.value, TAV_SCENE_COMPLETED);
    }
  }
}

TEST_F(SceneConcurrencyTest, ReleaseDuringARunStopsAndAwaitsIt) {
  for (int variant = 0; variant < 2; ++variant) {
    ArrangeJumps();
    const int files = MemoryFiles::LiveObjects();
    sink_.Clear();
    ScansLastUntilStopped();
    ASSERT_EQ(dec_->StartSceneDetect(0, 199, 5, &sink_, 0), TAV_OK);
    if (variant == 1) {
      ASSERT_TRUE(sink_.WaitFor(
          [](const SinkEvent& e) { return e.kind == TAV_SCENE_NOTIFY_PROGRESS && e.value > 0; }));
    }
    dec_->Release();
    dec_ = nullptr;
    // Everything of the run happened before Release returned.
    const auto events = sink_.Events();
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_STOPPED) << "variant " << variant << ": " << events;
    EXPECT_EQ(sink_.EndCount(), 1) << "variant " << variant;
    EXPECT_TRUE(engine_->released);
    EXPECT_EQ(MemoryFiles::LiveObjects(), files - 1) << "variant " << variant;
    EXPECT_TRUE(WaitForThreadCount(baseThreads_)) << "variant " << variant;
  }
}

TEST_F(SceneConcurrencyTest, ReleaseFromInsideTheEndNotification) {
  ArrangeJumps();
  RecordingSink second;
  std::atomic<bool> releasedInside{false};
  // The first run's end notification starts a second, long run and then releases the
  // decoder, all on the first run's watcher thread: the release stops and awaits the second
  // run and leaves the first to its watcher.
  sink_.onEnd = [&](uint32_t) {
    ScansLastUntilStopped();
    EXPECT_EQ(dec_->StartSceneDetect(0, 199, 5, &second, 0), TAV_OK);
    CTavRawDvDecodeImpl* dec = dec_;
    dec_ = nullptr;
    dec->Release();
    EXPECT_EQ(second.EndCount(), 1);
    EXPECT_EQ(EndStatusOf(second.Events()), TAV_SCENE_STOPPED);
    releasedInside = true;
  };
  ASSERT_EQ(dec_->StartSceneDetect(0, 30, 9, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds());
  EXPECT_TRUE(releasedInside.load());
  EXPECT_EQ(EndStatusOf(sink_.Events()), TAV_SCENE_COMPLETED);
  EXPECT_TRUE(engine_->released);
  EXPECT_TRUE(WaitForThreadCount(baseThreads_));
}

// Released from inside the start or a progress notification (on the notification thread) or
// from inside NotifyError (on the worker): no deadlock, the run still ends with its end
// notification, and nothing of the decoder is touched afterwards (AddressSanitizer watches
// that).
TEST_F(SceneConcurrencyTest, ReleaseFromInsideStartProgressOrError) {
  enum class From { kStart, kProgress, kError };
  for (const From from : {From::kStart, From::kProgress, From::kError}) {
    const bool fromError = from == From::kError;
    const char* const what = from == From::kStart ? "start" : (fromError ? "error" : "progress");
    ArrangeJumps();
    sink_.Clear();
    sink_.decoder = nullptr;  // the sink must not call a decoder that another thread releases
    std::atomic<bool> releasedInside{false};
    auto release = [&] {
      if (releasedInside.exchange(true)) return;
      CTavRawDvDecodeImpl* dec = dec_;
      dec_ = nullptr;
      dec->Release();
    };
    if (from == From::kStart) sink_.onStart = release;
    if (from == From::kProgress) sink_.onProgress = [&](uint32_t) { release(); };
    if (fromError) sink_.onError = [&](uint32_t) { release(); };
    if (fromError) dec_->frameSize = 0;  // fails with NotifyError(2) after the start message
    ScansLastUntilStopped();
    ASSERT_EQ(dec_->StartSceneDetect(0, 199, 5, &sink_, 0), TAV_OK);
    ASSERT_TRUE(sink_.WaitForEnds()) << what;
    const auto events = sink_.Events();
    EXPECT_TRUE(releasedInside.load());
    EXPECT_EQ(EndStatusOf(events), fromError ? TAV_SCENE_FAILED : TAV_SCENE_STOPPED) << events;
    EXPECT_EQ(events.back().kind, TAV_SCENE_NOTIFY_END) << events;
    EXPECT_TRUE(engine_->released);
    EXPECT_TRUE(WaitForThreadCount(baseThreads_)) << what;
    sink_.onStart = nullptr;
    sink_.onProgress = nullptr;
    sink_.onError = nullptr;
  }
}

// An idle decoder whose run has finished is released from inside another decoder's progress
// notification, round after round. The other run's notification thread object is often made
// where the finished run's used to be; the finished run must still be reaped, its watcher
// joined (ThreadSanitizer reports a watcher left unjoined as a thread leak).
TEST_F(SceneConcurrencyTest, IdleDecodersReleasedFromInsideOtherDecodersNotifications) {
  ArrangeJumps();
  for (int round = 0; round < 200; ++round) {
    CTavRawDvDecodeImpl* idle = CreateTestDecoder(kPath);
    ASSERT_NE(idle, nullptr);
    idle->frameSize = kFrameSize;
    idle->frameCount = 200;
    RecordingSink idleSink;
    ASSERT_EQ(idle->StartSceneDetect(0, 30, 9, &idleSink, 0), TAV_OK);
    ASSERT_TRUE(idleSink.WaitForEnds()) << "round " << round;
    ASSERT_TRUE(WaitForThreadCount(baseThreads_)) << "round " << round;  // its watcher is done

    std::atomic<CTavRawDvDecodeImpl*> pending{idle};
    sink_.Clear();
    sink_.onProgress = [&pending](uint32_t) {
      if (CTavRawDvDecodeImpl* dec = pending.exchange(nullptr)) dec->Release();
    };
    // Sensitivities take turns, so that every run scans and sends progress.
    ASSERT_EQ(dec_->StartSceneDetect(0, 40, 8 + round % 2, &sink_, 0), TAV_OK);
    ASSERT_TRUE(sink_.WaitForEnds()) << "round " << round;
    sink_.onProgress = nullptr;
    ASSERT_EQ(pending.load(), nullptr) << "round " << round << ": no progress notification";
  }
  EXPECT_TRUE(WaitForThreadCount(baseThreads_));
}

}  // namespace
}  // namespace scenetest
