// The scene list (tav::vector): its growth rule, and what the scan and the replay do when it
// cannot grow. Growth goes through realloc, which this file wraps so that a test can make the
// nth growth of a list from 16 to 32 entries fail or run a step of its own (the wrapper
// forwards everything else unchanged).
#include <atomic>
#include <cstring>

#include "tests/unit/scene_test_fixture.h"

// ThreadSanitizer calls realloc while it sets up a new thread, before that thread may run
// instrumented code; clang's sanitizers link their realloc into the program itself.
// On Windows realloc is the C runtime DLL's, bound at link time: it cannot be wrapped.
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define SCENE_NO_REALLOC_WRAPPER 1
#elif defined(__clang__)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SCENE_NO_REALLOC_WRAPPER 1
#endif
#endif

namespace {

std::atomic<int> g_reallocCalls{0};
std::atomic<int> g_reallocFailAt{0};
std::atomic<int> g_reallocHookAt{0};
std::atomic<void (*)(void*)> g_reallocHook{nullptr};
std::atomic<void*> g_reallocHookArgument{nullptr};

// Counts growths of a list from 16 to 32 entries from the arming on; the nth one fails, or
// runs the hook first.
void ArmRealloc(int failAt, int hookAt = 0, void (*hook)(void*) = nullptr,
                void* argument = nullptr) {
  g_reallocHook = hook;
  g_reallocHookArgument = argument;
  g_reallocCalls = 0;
  g_reallocHookAt = hookAt;
  g_reallocFailAt = failAt;
}
void DisarmRealloc() { ArmRealloc(0); }

struct ReallocDisarmer {
  ~ReallocDisarmer() { DisarmRealloc(); }
};

bool ReallocWrapped() {
#if defined(SCENE_NO_REALLOC_WRAPPER)
  return false;
#else
  return true;
#endif
}

}  // namespace

#if !defined(SCENE_NO_REALLOC_WRAPPER)
#include <dlfcn.h>

namespace {
using ReallocFunction = void* (*)(void*, size_t);

ReallocFunction NextRealloc() {
  static const ReallocFunction next = [] {
    void* symbol = ::dlsym(RTLD_NEXT, "realloc");
    ReallocFunction function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    return function;
  }();
  return next;
}
}  // namespace

extern "C" void* realloc(void* block, size_t size) noexcept {
  const int failAt = g_reallocFailAt.load();
  const int hookAt = g_reallocHookAt.load();
  // Only a list's first growth (16 to 32 entries of 8 bytes) counts: the C library and the
  // sanitizers reallocate blocks of their own on any thread.
  if ((failAt != 0 || hookAt != 0) && block != nullptr && size == 32 * sizeof(int64_t)) {
    const int call = ++g_reallocCalls;
    if (call == failAt) return nullptr;
    if (call == hookAt) {
      if (void (*hook)(void*) = g_reallocHook.load()) hook(g_reallocHookArgument.load());
    }
  }
  return NextRealloc()(block, size);
}
#endif

namespace scenetest {
namespace {

TEST(SceneListTest, GrowsOneElementBeforeFullAndNeverShrinks) {
  tav::vector<int64_t> v;
  EXPECT_EQ(v.capacity, 16u);
  EXPECT_EQ(v.count, 0u);
  for (int64_t i = 0; i < 15; ++i) ASSERT_TRUE(v.Append(i));
  EXPECT_EQ(v.capacity, 16u);
  ASSERT_TRUE(v.Append(15));  // the 16th element: doubles before the storage is full
  EXPECT_EQ(v.capacity, 32u);
  EXPECT_EQ(v.count, 16u);

  tav::vector<int64_t> small;
  ASSERT_TRUE(small.Append(7));
  ASSERT_TRUE(v.Assign(small));
  EXPECT_EQ(v.count, 1u);
  EXPECT_EQ(v.capacity, 32u);
  EXPECT_EQ(v[0], 7);
}

TEST(SceneListTest, FailedGrowthKeepsTheStorage) {
  if (!ReallocWrapped()) GTEST_SKIP() << "realloc cannot be wrapped in this build";
  ReallocDisarmer disarm;
  tav::vector<int64_t> v;
  for (int64_t i = 0; i < 15; ++i) ASSERT_TRUE(v.Append(i * 3));
  const int64_t* storage = v.data;
  ArmRealloc(1);
  EXPECT_FALSE(v.Append(45));
  DisarmRealloc();
  EXPECT_EQ(v.data, storage);
  EXPECT_EQ(v.count, 15u);
  EXPECT_EQ(v.capacity, 16u);
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(v[i], static_cast<int64_t>(i) * 3) << i;
}

class SceneListFaultTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (!ReallocWrapped()) GTEST_SKIP() << "realloc cannot be wrapped in this build";
  }
  void TearDown() override {
    DisarmRealloc();
    SceneTest::TearDown();
  }
  // A scan of 0..39 at sensitivity 10 listing every even frame from 2: 20 entries. The file
  // holds the kept scan's frames too (a range is held to the file's frames).
  void ArrangeManyScenes() {
    Open(601);
    for (int64_t n = 2; n < 40; n += 2) diffs_[n] = 100000;
    dec_->lastScan.startFrame = 500;
    dec_->lastScan.endFrame = 600;
    dec_->lastScan.sensitivity = 10;
    SetList(dec_->lastScan.scenes, {500, 550});
  }
  void ExpectFailedAndLastScanKept(const std::vector<SinkEvent>& events) {
    EXPECT_EQ(ErrorsOf(events), std::vector<uint32_t>{TAV_SCENE_ERROR_EXCEPTION}) << events;
    EXPECT_EQ(EndStatusOf(events), TAV_SCENE_FAILED);
    EXPECT_TRUE(Scenes().empty());
    EXPECT_EQ(dec_->lastScan.startFrame, 500);
    EXPECT_EQ(ListOf(dec_->lastScan.scenes), (std::vector<int64_t>{500, 550}));
  }
  static void Stop(void* decoder) { static_cast<CTavRawDvDecode*>(decoder)->StopSceneDetect(); }
};

TEST_F(SceneListFaultTest, ScanFailsWhenItsListCannotGrow) {
  ArrangeManyScenes();
  sink_.Clear();
  ArmRealloc(1);
  ASSERT_EQ(dec_->StartSceneDetect(0, 39, 10, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds());
  ExpectFailedAndLastScanKept(sink_.Events());
}

TEST_F(SceneListFaultTest, ScanFailsWhenTheResultCannotTakeTheList) {
  ArrangeManyScenes();
  sink_.Clear();
  ArmRealloc(2);  // the scan's own list grows; sceneResult's list does not
  ASSERT_EQ(dec_->StartSceneDetect(0, 39, 10, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds());
  ExpectFailedAndLastScanKept(sink_.Events());
}

TEST_F(SceneListFaultTest, ReplayFailsWhenItsListCannotGrow) {
  ArrangeManyScenes();
  std::vector<int64_t> kept;
  for (int64_t n = 500; n < 600; n += 4) kept.push_back(n);
  SetList(dec_->lastScan.scenes, kept);
  sink_.Clear();
  ArmRealloc(1);
  ASSERT_EQ(dec_->StartSceneDetect(510, 590, 10, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds());
  const auto events = sink_.Events();
  EXPECT_EQ(ErrorsOf(events), std::vector<uint32_t>{TAV_SCENE_ERROR_EXCEPTION}) << events;
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_FAILED);
  EXPECT_TRUE(Scenes().empty());
  EXPECT_EQ(ListOf(dec_->lastScan.scenes), kept);
}

TEST_F(SceneListFaultTest, StopDuringReplayEndsStoppedWithAnEmptyList) {
  ArrangeManyScenes();
  std::vector<int64_t> kept;
  for (int64_t n = 500; n < 600; n += 2) kept.push_back(n);
  SetList(dec_->lastScan.scenes, kept);
  sink_.Clear();
  ArmRealloc(0, 1, &SceneListFaultTest::Stop, dec_);  // stops while the list grows
  ASSERT_EQ(dec_->StartSceneDetect(500, 600, 10, &sink_, 0), TAV_OK);
  ASSERT_TRUE(sink_.WaitForEnds());
  const auto events = sink_.Events();
  EXPECT_EQ(EndStatusOf(events), TAV_SCENE_STOPPED) << events;
  EXPECT_TRUE(ErrorsOf(events).empty());
  EXPECT_TRUE(Scenes().empty());
  EXPECT_EQ(ListOf(dec_->lastScan.scenes), kept);
  // Stopped at entry 16 of 50: progress stopped there too.
  const auto progress = ProgressOf(events);
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.back(), 4000u);
}

}  // namespace
}  // namespace scenetest
