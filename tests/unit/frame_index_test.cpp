// The frame index's runs: frames appended in file order are found again at their offsets,
// equally spaced ones share a run, and the stretches of one size are the file's systems.
#include <gtest/gtest.h>

#include <vector>

#include "platform/tav_frame_index.h"

namespace {

struct Appended {
  int64_t offset;
  uint32_t size;
};

TEST(FrameIndexTest, FramesAreFoundWhereTheyWereAppended) {
  const std::vector<std::vector<Appended>> layouts = {
      // Back to back, one size (a raw file).
      {{0, 120000}, {120000, 120000}, {240000, 120000}},
      // Interleaved with audio at a constant distance, then an irregular gap (an AVI).
      {{100, 144000}, {150000, 144000}, {299900, 144000}, {500000, 144000}, {649900, 144000}},
      // A change of system and back.
      {{0, 144000}, {144000, 120000}, {264000, 120000}, {384000, 144000}},
  };
  for (const auto& layout : layouts) {
    CTavFrameIndex index;
    index.kind = TavIndexKind::kRawScan;
    for (const Appended& a : layout) ASSERT_TRUE(index.Append(a.offset, a.size));
    ASSERT_EQ(index.FrameCount(0), static_cast<int64_t>(layout.size()));
    for (size_t n = 0; n < layout.size(); ++n) {
      TavFrameSpan span;
      ASSERT_TRUE(index.Locate(static_cast<int64_t>(n), 0, &span)) << n;
      EXPECT_EQ(span.offset, layout[n].offset) << n;
      EXPECT_EQ(span.size, layout[n].size) << n;
    }
    TavFrameSpan span;
    EXPECT_FALSE(index.Locate(static_cast<int64_t>(layout.size()), 0, &span));
    EXPECT_FALSE(index.Locate(-1, 0, &span));
  }
}

TEST(FrameIndexTest, SegmentsAreTheStretchesOfOneSize) {
  CTavFrameIndex index;
  index.kind = TavIndexKind::kRawScan;
  int64_t at = 0;
  for (uint32_t size : {144000u, 144000u, 120000u, 120000u, 120000u, 144000u}) {
    ASSERT_TRUE(index.Append(at, size));
    at += size;
  }
  const std::vector<TavFrameSegment> segments = index.Segments(0);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].firstFrame, 0);
  EXPECT_EQ(segments[0].count, 2);
  EXPECT_EQ(segments[1].firstFrame, 2);
  EXPECT_EQ(segments[1].count, 3);
  EXPECT_EQ(segments[1].size, 120000u);
  EXPECT_EQ(segments[2].firstFrame, 5);
  EXPECT_EQ(index.dvBytes, at);
}

TEST(FrameIndexTest, ARunOfFramesFollowsTheFramesBeforeIt) {
  for (int64_t before : {0, 1, 3}) {
    CTavFrameIndex index;
    index.kind = TavIndexKind::kRawScan;
    int64_t at = 0;
    for (int64_t n = 0; n < before; ++n, at += 120000) ASSERT_TRUE(index.Append(at, 120000));
    ASSERT_TRUE(index.AppendRun(at, 120000, 1000000));
    ASSERT_TRUE(index.AppendRun(at + 1000000 * int64_t{120000}, 144000, 2));
    EXPECT_EQ(index.FrameCount(0), before + 1000002) << before;
    TavFrameSpan span;
    ASSERT_TRUE(index.Locate(before + 999999, 0, &span));
    EXPECT_EQ(span.offset, (before + 999999) * 120000) << before;
    ASSERT_TRUE(index.Locate(before + 1000001, 0, &span));
    EXPECT_EQ(span.offset, (before + 1000000) * 120000 + 144000) << before;
    EXPECT_EQ(span.size, 144000u);
    EXPECT_EQ(index.Segments(0).size(), 2u) << before;
  }
}

TEST(FrameIndexTest, FramesOutOfOrderOverlappingOrOfNoDvSizeAreRefused) {
  CTavFrameIndex index;
  ASSERT_TRUE(index.Append(1000, 120000));
  EXPECT_FALSE(index.Append(1000, 120000));    // the same frame again
  EXPECT_FALSE(index.Append(120999, 120000));  // overlaps the one before
  EXPECT_FALSE(index.Append(0, 120000));       // before it
  EXPECT_FALSE(index.Append(200000, 100000));  // no DV frame's size
  EXPECT_TRUE(index.Append(121000, 240000));
  EXPECT_EQ(index.AppendedFrames(), 2);
}

TEST(FrameIndexTest, AGridIsCutIntoFramesOfTheProbedSize) {
  CTavFrameIndex grid;
  grid.fileSize = 1000 + 3 * 144000 + 5;
  grid.gridStart = 1000;
  EXPECT_EQ(grid.FrameCount(144000), 3);
  EXPECT_EQ(grid.FrameCount(0), 0);
  TavFrameSpan span;
  ASSERT_TRUE(grid.Locate(2, 144000, &span));
  EXPECT_EQ(span.offset, 1000 + 2 * 144000);
  EXPECT_EQ(span.size, 144000u);
  // An offset that cannot be formed names no frame.
  EXPECT_FALSE(grid.Locate((INT64_MAX - 1000) / 144000 + 1, 144000, &span));
}

}  // namespace
