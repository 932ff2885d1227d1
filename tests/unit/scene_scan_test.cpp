// The scene change scan with the scripted engine: the decision rule, the frames it reads and
// compares, progress values, the completion statuses and lastScan, and every failure.
#include <stdexcept>

#include "scene/scene_run.h"
#include "tests/unit/scene_test_fixture.h"

namespace scenetest {
namespace {

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

class SceneScanTest : public SceneTest {};

TEST_F(SceneScanTest, ListsTheJumpAndReadsEveryFrameOnce) {
  Open(20);
  const int64_t s = 10;
  diffs_ = {{s + 1, 1000}, {s + 2, 50000}, {s + 3, 50000}, {s + 4, 1000}};
  MemoryFiles::ClearReads();
  const auto events = Run(s, s + 4, 8);
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED) << events;
  // s + 3 is not listed: 50000 is not more than twice the previous 50000.
  EXPECT_EQ(Scenes(), (std::vector<int64_t>{s, s + 2}));
  // Every frame of the range read once and compared once with the frame before it.
  EXPECT_EQ(FramesRead(), (std::vector<int64_t>{s, s + 1, s + 2, s + 3, s + 4}));
  EXPECT_EQ(ComparedPairs(), (Pairs{{s, s + 1}, {s + 1, s + 2}, {s + 2, s + 3}, {s + 3, s + 4}}));
  EXPECT_EQ(MemoryFiles::LastOpenFlagsOf(kPath), kTavFileRead);
}

// Frame k (difference d(k - 1, k)) is listed when d rises above twice the step before, above
// the sensitivity's level, and out of the run of the 8 steps before and 4 after it.
TEST_F(SceneScanTest, DecisionRule) {
  struct Case {
    const char* what;
    uint32_t sensitivity;
    std::map<int64_t, uint32_t> diffs;  // frames 0..30
    std::vector<int64_t> scenes;
  };
  std::map<int64_t, uint32_t> everyOther;  // a stutter: every other frame moves
  std::map<int64_t, uint32_t> steady;      // strong motion, the same every frame
  for (int64_t k = 1; k <= 30; ++k) {
    if (k % 2 == 0) everyOther[k] = 40000;
    steady[k] = 150000;
  }
  const Case cases[] = {
      {"a cut out of a still run", 5, {{12, 50000}}, {0, 12}},
      {"a cut at the range's last frame", 5, {{30, 50000}}, {0, 30}},
      {"frame startFrame + 1 is never listed", 10, {{1, 300000}}, {0}},
      {"1 keeps only very different shots", 1, {{12, 70000}, {20, 200000}}, {0, 20}},
      {"2 lists the closer ones too", 2, {{12, 70000}, {20, 200000}}, {0, 12, 20}},
      {"a flash lists its first frame", 5, {{10, 300000}, {11, 300000}}, {0, 10}},
      {"a flash does not hide a cut after it",
       5,
       {{10, 300000}, {11, 300000}, {15, 60000}},
       {0, 10, 15}},
      {"nor does another cut", 5, {{10, 200000}, {15, 60000}}, {0, 10, 15}},
      {"steady motion is no cut at 10", 10, steady, {0}},
      {"a cut out of steady motion",
       5,
       [&] {
         auto m = steady;
         m[20] = 400000;
         return m;
       }(),
       {0, 20}},
      {"a stutter does not stand out at 5", 5, everyOther, {0}},
      {"but at 10", 10, everyOther, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
      {"a small change in a still run is listed at 10 only", 9, {{12, 9000}}, {0}},
      {"at 10", 10, {{12, 9000}}, {0, 12}},
      {"above 10 nothing is listed", 11, {{12, 4294967295u}}, {0}},
      {"twice the previous is formed without wrapping",
       10,
       {{4, 0x80000000u}, {5, 0xFFFFFFFFu}},
       {0, 4}},
  };
  Open(40);
  for (const Case& c : cases) {
    diffs_ = c.diffs;
    dec_->lastScan.sensitivity = 99;  // never a replay
    const auto events = Run(0, 30, c.sensitivity);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED) << c.what;
    EXPECT_EQ(Scenes(), c.scenes) << c.what;
  }
}

TEST_F(SceneScanTest, ProgressRisesInTenThousandthsOfTheRange) {
  Open(100);
  const auto events = Run(0, 99, 5);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, TAV_SCENE_NOTIFY_START);
  EXPECT_EQ(events.front().value, 1u);
  std::vector<uint32_t> expected;
  for (uint32_t n = 2; n <= 99; ++n) expected.push_back(n * 100);  // n x 10000 / 100
  EXPECT_EQ(ProgressOf(events), expected);
  EXPECT_EQ(events.back().kind, TAV_SCENE_NOTIFY_END);
}

TEST(SceneProgressTest, StaysWithinTheRangeForAnyCount) {
  struct Case {
    uint64_t done, total;
    uint32_t progress;
  };
  const Case cases[] = {
      {0, 1, 0},
      {2, 3, 6666},
      {99, 100, 9900},
      {5, 0, 10000},
      {7, 7, 10000},
      {1, 20001, 0},
      {UINT64_MAX - 1, UINT64_MAX, 9999},
      {UINT64_MAX / 2, UINT64_MAX, 5000},
      {UINT64_MAX / 10000 + 1, UINT64_MAX, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tavrawdv::SceneProgressOf(c.done, c.total), c.progress) << c.done << "/" << c.total;
  }
}

TEST_F(SceneScanTest, ShortAndInvertedRangesStillTakeTheFirstStep) {
  struct Case {
    int64_t start, end;
    std::vector<int64_t> scenes;
    uint32_t progress;
  };
  const Case cases[] = {
      {5, 5, {5}, 10000},
      {5, 6, {5}, 10000},
      {5, 4, {5}, 10000},
      {5, -100, {5}, 10000},
      {5, 7, {5, 7}, 6666},
      {INT64_MAX - 1, INT64_MAX, {INT64_MAX - 1}, 10000},  // frames past any file
  };
  Open(10);
  diffs_ = {{7, 500000}};
  for (const Case& c : cases) {
    MemoryFiles::ClearReads();
    dec_->lastScan.sensitivity = 99;
    const auto events = Run(c.start, c.end, 5);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED) << c.start << ".." << c.end;
    EXPECT_EQ(Scenes(), c.scenes) << c.start << ".." << c.end;
    EXPECT_EQ(ProgressOf(events), std::vector<uint32_t>{c.progress}) << c.start << ".." << c.end;
    if (c.start == 5) {
      EXPECT_EQ(FramesRead(), (std::vector<int64_t>{5, 6, 7})) << c.start << ".." << c.end;
    }
  }
}

TEST_F(SceneScanTest, SensitivityZeroReadsNothingAndIsKept) {
  Open(10);
  MemoryFiles::ClearReads();
  const auto events = Run(3, 8, 0);
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED);
  EXPECT_EQ(Scenes(), std::vector<int64_t>{3});
  EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_START), 1);
  EXPECT_EQ(ProgressOf(events), std::vector<uint32_t>{10000});
  EXPECT_TRUE(FramesRead().empty());
  EXPECT_TRUE(ComparedPairs().empty());
  EXPECT_EQ(dec_->lastScan.startFrame, 3);
  EXPECT_EQ(dec_->lastScan.endFrame, 8);
  EXPECT_EQ(dec_->lastScan.sensitivity, 0u);
  EXPECT_EQ(ListOf(dec_->lastScan.scenes), std::vector<int64_t>{3});
}

TEST_F(SceneScanTest, UnreadableFramesTakeACopyOfTheFrameBefore) {
  struct Case {
    const char* what;
    int64_t start, end;
    std::vector<int64_t> failing;
    Pairs compared;
  };
  const Case cases[] = {
      {"first frame zero-filled, a later one copied",
       5,
       9,
       {5, 7},
       {{0, 6}, {6, 6}, {6, 8}, {8, 9}}},
      // A range is held to the file's frames: 8..11, and 0..1.
      {"range running past the end of the file", 8, 14, {}, {{8, 9}, {9, 10}, {10, 11}}},
      {"negative frames", -2, 1, {}, {{0, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    Open(12);
    const std::vector<int64_t> failing = c.failing;
    MemoryFiles::FailReadsWhen(kPath, [failing](const MemoryFileRead& r) {
      for (int64_t f : failing) {
        if (r.position == f * static_cast<int64_t>(kFrameSize)) return true;
      }
      return false;
    });
    const auto events = Run(c.start, c.end, 5);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED) << c.what;
    EXPECT_EQ(ComparedPairs(), c.compared) << c.what;
    dec_->Release();
    dec_ = nullptr;
  }
}

TEST_F(SceneScanTest, SystemIsPassedAsZeroOrOne) {
  Open(6);
  dec_->is625 = 7;
  Run(0, 4, 5);
  for (const auto& call : engine_->CallsOf("CompareFrames")) EXPECT_EQ(call.is625, 1u);
}

TEST_F(SceneScanTest, Failures) {
  struct Case {
    const char* what;
    std::function<void(SceneScanTest&)> arrange;
    uint32_t error;
    bool startMessage;
    bool readsFrames;
  };
  const Case cases[] = {
      {"decoder's file closed", [](SceneScanTest& t) { t.dec_->CloseFile(); }, 1, false, false},
      {"own file cannot be opened",
       [](SceneScanTest& t) { MemoryFiles::FailConstructionOf(t.kPath, true); }, 2, true, false},
      {"first buffer", [](SceneScanTest&) { alloc_faults::FailAlignedAllocAt(1); }, 2, true, false},
      {"earlier buffer", [](SceneScanTest&) { alloc_faults::FailAlignedAllocAt(2); }, 2, true,
       false},
      {"later buffer", [](SceneScanTest&) { alloc_faults::FailAlignedAllocAt(3); }, 2, true, false},
      {"never probed", [](SceneScanTest& t) { t.dec_->frameSize = 0; }, 2, true, false},
      {"engine throws",
       [](SceneScanTest& t) {
         t.onCompare = [](int64_t tag) {
           if (tag == 4) throw std::runtime_error("engine failure");
         };
       },
       4, true, true},
  };
  for (const Case& c : cases) {
    Open(10);
    SetList(dec_->lastScan.scenes, {100, 150});
    dec_->lastScan.startFrame = 100;
    dec_->lastScan.endFrame = 200;
    dec_->lastScan.sensitivity = 5;
    const int liveFiles = MemoryFiles::LiveObjects();
    MemoryFiles::ClearReads();
    c.arrange(*this);
    const auto events = Run(0, 8, 5);
    alloc_faults::Reset();
    onCompare = nullptr;
    EXPECT_EQ(ErrorsOf(events), std::vector<uint32_t>{c.error}) << c.what << ": " << events;
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_FAILED) << c.what;
    EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_START), c.startMessage ? 1 : 0) << c.what;
    EXPECT_EQ(!FramesRead().empty(), c.readsFrames) << c.what;
    EXPECT_TRUE(Scenes().empty()) << c.what;
    EXPECT_EQ(dec_->lastScan.startFrame, 100) << c.what;
    EXPECT_EQ(dec_->lastScan.endFrame, 200) << c.what;
    EXPECT_EQ(ListOf(dec_->lastScan.scenes), (std::vector<int64_t>{100, 150})) << c.what;
    EXPECT_EQ(MemoryFiles::LiveObjects(), liveFiles) << c.what << ": own file not released";
    EXPECT_EQ(dec_->runFlag.load(), 0) << c.what;
    MemoryFiles::FailConstructionOf(kPath, false);
    dec_->Release();
    dec_ = nullptr;
  }
}

TEST_F(SceneScanTest, StopInTheLoopKeepsTheEarlierScan) {
  Open(210);
  diffs_ = {{20, 190000}, {35, 190000}, {150, 190000}};
  Run(0, 40, 5);
  ASSERT_EQ(Scenes(), (std::vector<int64_t>{0, 20, 35}));

  onCompare = [this](int64_t tag) {
    if (tag == 100) dec_->StopSceneDetect();
  };
  MemoryFiles::ClearReads();
  const auto stopped = Run(0, 200, 5);
  onCompare = nullptr;
  EXPECT_EQ(EndStatusOf(stopped), TAV_SCENE_STOPPED);
  EXPECT_TRUE(Scenes().empty());
  EXPECT_EQ(FramesRead().back(), 100);  // the flag is looked at before each next frame
  EXPECT_EQ(dec_->lastScan.endFrame, 40);
  EXPECT_EQ(ListOf(dec_->lastScan.scenes), (std::vector<int64_t>{0, 20, 35}));

  // Still answered from the earlier scan.
  MemoryFiles::ClearReads();
  const auto replayed = Run(10, 40, 5);
  EXPECT_EQ(EndStatusOf(replayed), TAV_SCENE_COMPLETED);
  EXPECT_EQ(Scenes(), (std::vector<int64_t>{10, 20, 35}));
  EXPECT_TRUE(FramesRead().empty());
}

}  // namespace
}  // namespace scenetest
