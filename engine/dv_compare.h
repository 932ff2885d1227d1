// The difference of two DV frames for scene detection, from the DC coefficients of their DCT
// blocks alone (no decoding).
#ifndef TAVDV_ENGINE_DV_COMPARE_H_
#define TAVDV_ENGINE_DV_COMPARE_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/dv_dif.h"

namespace dvcompare {

// The largest difference: two frames with nothing in common (or one of them blank).
constexpr uint32_t kLargestDifference = 373248;

// Difference of two frames of the system, each FrameSize(system) bytes, from 0 (alike) to
// kLargestDifference: 1000 x (spatial + 40 x histogram + 40 x texture) of FrameTerms below.
//
// Two views of the DC coefficients (the blocks' mean levels), read from every other video
// segment (each segment visits the same five super blocks, so half of them cover every region
// evenly), and of each luma block's first AC code:
//   - histogram: the picture taken as its super blocks (50 regions of 144 x 48 pixels at
//     525/60, 60 at 625/50), for each region histograms of the levels (16 steps of 16 levels
//     for luma, of 8 for each chroma component); the share of their mass that moved, luma and
//     each chroma component weighed alike, averaged over the regions. Motion inside a region
//     keeps most of it; its steps are in levels, so a cut between two dark shots counts.
//   - texture: the same for a histogram of how busy the luma blocks are (no AC, or the size of
//     the first coefficient): two grey textures of one tone differ there.
//   - spatial: a map of the levels at their places (cells of 16 x 16, by the macroblock
//     shuffle of the picture decoder, so every layout it knows is covered), compared after the
//     best global move of up to 64 samples and 48 lines (sought coarse to fine): pans,
//     shakes and jerks of the camera are taken out, while a new arrangement of alike levels,
//     a jump within one source or a cut between two shots of one tone stays.
// Blocks that are no video block or carry an error status (STA) are left out, so tape dropouts
// do not look like cuts.
//
// Safe on any thread at any time. FrameComparer below does the same work once per frame of a
// scan.
//
// 50 Mb/s frames are measured on their first DIF channel, which holds the upper 24-line half of
// every region (the other channel holds the lower), with the two luma blocks of each 4:2:2
// macroblock. 100 Mb/s frames (1080 and 720 lines) are measured on a map and regions of the same
// counts over their larger picture, one macroblock read for each cell.
uint32_t FrameDifference(dvdif::System system, const uint8_t* earlier, const uint8_t* later);

// The terms the difference is made of.
struct Terms {
  bool blank = false;    // one frame has no intact video block, the other has
  double histogram = 0;  // share of the region histograms' mass that moved, 0 to 1
  double texture = 0;    // share of the regions' luma activity histograms that moved, 0 to 1
  double spatial = 0;    // mean level change of the motion-compensated map, in DC units
};
Terms FrameTerms(dvdif::System system, const uint8_t* earlier, const uint8_t* later);
uint32_t DifferenceOf(const Terms& terms);

// FrameDifference for a run of comparisons: it keeps the features of the last later frame and
// takes them again when the next comparison's earlier frame is the same (all the bytes the
// features come from are compared), so that a scan works out every frame once. Safe on any
// thread: one comparison at a time uses what is kept, one that comes in meanwhile works on its
// own. False when there is no memory to work in.
struct ComparisonCache;
class FrameComparer {
 public:
  FrameComparer();
  ~FrameComparer();
  FrameComparer(const FrameComparer&) = delete;
  FrameComparer& operator=(const FrameComparer&) = delete;

  bool Difference(dvdif::System system, const uint8_t* earlier, const uint8_t* later,
                  uint32_t* difference);
  bool Measure(dvdif::System system, const uint8_t* earlier, const uint8_t* later, Terms* out);

 private:
  struct CacheDeleter {
    void operator()(ComparisonCache* cache) const;
  };
  std::unique_ptr<ComparisonCache, CacheDeleter> cache_;  // from the first comparison on
  std::atomic<bool> busy_{false};
};

inline uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later) {
  return FrameDifference(dvdif::Dv25(is625), earlier, later);
}

}  // namespace dvcompare

#endif  // TAVDV_ENGINE_DV_COMPARE_H_
