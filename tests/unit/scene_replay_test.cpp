// The replay of the last completed scan's list, and the choice between replay and scan.
#include "tests/unit/scene_test_fixture.h"

namespace scenetest {
namespace {

class SceneReplayTest : public SceneTest {
 protected:
  // lastScan as a completed scan of 0..999 at sensitivity 5 leaves it.
  void KeepScan(const std::vector<int64_t>& scenes, int64_t start = 0, int64_t end = 999,
                uint32_t sensitivity = 5) {
    dec_->lastScan.startFrame = start;
    dec_->lastScan.endFrame = end;
    dec_->lastScan.sensitivity = sensitivity;
    SetList(dec_->lastScan.scenes, scenes);
  }
};

TEST_F(SceneReplayTest, AnswersFromTheKeptList) {
  struct Case {
    int64_t start, end;
    std::vector<int64_t> scenes;
  };
  const Case cases[] = {
      {100, 500, {100, 120, 480}},
      {120, 700, {120, 480, 501, 700}},       // 120 listed once, as the start
      {119, 700, {119, 120, 480, 501, 700}},  // an entry at start + 1 is listed
      {0, 999, {0, 120, 480, 501, 700}},      // the kept request itself
      {600, 650, {600}},
  };
  Open(1000);  // a range is held to the file's frames
  const std::vector<int64_t> kept = {0, 120, 480, 501, 700};
  KeepScan(kept);
  for (const Case& c : cases) {
    MemoryFiles::ClearReads();
    engine_->ClearCalls();
    const auto events = Run(c.start, c.end, 5);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED) << c.start << ".." << c.end;
    EXPECT_EQ(Scenes(), c.scenes) << c.start << ".." << c.end;
    EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_START), 1);
    // One message for each rise of i x 10000 / 5: entries 1 to 4.
    EXPECT_EQ(ProgressOf(events), (std::vector<uint32_t>{2000, 4000, 6000, 8000}));
    EXPECT_TRUE(FramesRead().empty()) << c.start << ".." << c.end;
    EXPECT_TRUE(engine_->Calls().empty()) << c.start << ".." << c.end;
    EXPECT_EQ(ListOf(dec_->lastScan.scenes), kept);
    EXPECT_EQ(dec_->lastScan.endFrame, 999);
  }
}

TEST_F(SceneReplayTest, EmptyOrSingleKeptListPostsNoProgress) {
  Open(51);
  // A fresh decoder: lastScan is 0, 0, 0 and empty, so 0..0 at sensitivity 0 replays.
  MemoryFiles::ClearReads();
  auto events = Run(0, 0, 0);
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED);
  EXPECT_EQ(Scenes(), std::vector<int64_t>{0});
  EXPECT_EQ(CountOf(events, TAV_SCENE_NOTIFY_START), 1);
  EXPECT_TRUE(ProgressOf(events).empty());
  EXPECT_TRUE(FramesRead().empty());

  KeepScan({40});
  events = Run(30, 50, 5);
  EXPECT_EQ(Scenes(), (std::vector<int64_t>{30, 40}));
  EXPECT_TRUE(ProgressOf(events).empty());
}

TEST_F(SceneReplayTest, ChoiceBetweenReplayAndScan) {
  struct Case {
    int64_t start, end;
    uint32_t sensitivity;
    bool replay;
  };
  // The kept scan covers 10..999; a request is first held to the file's 1002 frames.
  const Case cases[] = {
      {100, 500, 5, true}, {10, 999, 5, true},  {100, 1000, 5, false}, {100, 500, 6, false},
      {9, 500, 5, false},  {-1, 500, 5, false}, {999, 999, 5, true},   {100, INT64_MAX, 5, false},
  };
  Open(1002);
  for (const Case& c : cases) {
    KeepScan({10, 120, 480}, 10, 999);
    MemoryFiles::ClearReads();
    const auto events = Run(c.start, c.end, c.sensitivity);
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_COMPLETED);
    EXPECT_EQ(FramesRead().empty(), c.replay)
        << c.start << ".." << c.end << " at " << c.sensitivity;
  }
}

TEST_F(SceneReplayTest, ReplayOfACompletedScanGivesItsList) {
  Open(70);
  diffs_ = {{4, 300000}, {12, 300000}, {33, 300000}, {60, 300000}};
  Run(2, 60, 9);
  const std::vector<int64_t> scanned = Scenes();
  ASSERT_EQ(scanned, (std::vector<int64_t>{2, 4, 12, 33, 60}));
  EXPECT_EQ(dec_->lastScan.startFrame, 2);
  EXPECT_EQ(dec_->lastScan.endFrame, 60);
  EXPECT_EQ(dec_->lastScan.sensitivity, 9u);

  MemoryFiles::ClearReads();
  Run(2, 60, 9);
  EXPECT_EQ(Scenes(), scanned);
  Run(5, 40, 9);
  EXPECT_EQ(Scenes(), (std::vector<int64_t>{5, 12, 33}));
  EXPECT_TRUE(FramesRead().empty());
  EXPECT_EQ(ListOf(dec_->lastScan.scenes), scanned);  // a replay never changes it
}

}  // namespace
}  // namespace scenetest
