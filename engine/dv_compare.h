// The difference of two DV frames for scene detection, from the DC coefficients of their DCT
// blocks alone (no decoding).
#ifndef TAVDV_ENGINE_DV_COMPARE_H_
#define TAVDV_ENGINE_DV_COMPARE_H_

#include <cstdint>

#include "engine/dv_dif.h"

namespace dvcompare {

// The largest difference: two frames with nothing in common. The scale puts scene detection's
// threshold at the default sensitivity (100000) between jump cuts of one scene and camera
// jerks inside a shot (see below).
constexpr uint32_t kLargestDifference = 373248;

// Difference of two frames of the system is625, each FrameSize(is625) bytes, from 0 (alike)
// to kLargestDifference.
//
// The picture is taken as its super blocks (50 regions of 144 x 48 pixels at 525/60, 60 at
// 625/50; each video segment's five macroblocks come from five of them, by the standard's
// shuffle). For each region and frame the measure builds histograms of the DC coefficients
// (the blocks' mean levels, in 16 steps of 16 levels for luma and 8 for chroma): one of the
// luma blocks and one for each chroma component. A region's change is the share of its
// histograms' mass that moved, luma and each chroma component weighed alike; the frame's
// difference is the average over the regions times kLargestDifference.
//
// Why histograms of regions: content that moves inside a region (motion, pans, zoom, noise)
// keeps most of its histogram, while a new shot replaces it; a histogram's resolution is in
// levels, not in proportions of the picture's brightness, so a cut between two dark shots
// moves as much mass as a cut between two bright ones. Macroblocks whose DIF block is no video
// block or carries an error status (STA) are left out of both frames' histograms, and a region
// with fewer than 5 intact macroblocks in either frame is left out of the average, so tape
// dropouts do not look like cuts. A frame without any intact video block (blank tape, zeros)
// differs from a picture by kLargestDifference, and from another such frame by 0.
//
// What the values mean, measured on the scene corpus of the tests (tests/data/scene_corpus.py:
// real camcorder frames panned, zoomed and shaken, lavfi sources, dark, flat and noisy shots,
// dropouts, fades, a dissolve, flashes): cuts between different shots 193000 to 362000; jump
// cuts (the same scene framed otherwise) 110000 to 190000; sudden camera jerks inside a shot
// 43000 to 93000; inside a shot a median of 12000, fast moves up to 133000 but level from frame
// to frame; frames with dropouts under 18000; identical frames 0. Scene detection lists a frame
// when its difference exceeds (10 - sensitivity) x 20000 and twice the difference of the step
// before.
//
// Only every other video segment is read: each segment visits the same five super blocks, so
// half of them cover every region evenly.
//
// Pure function of its inputs: safe on any thread at any time.
//
// 50 Mb/s frames are measured on their first DIF channel, which holds the upper 24-line half of
// every region (the other channel holds the lower), with the two luma blocks of each 4:2:2
// macroblock.
uint32_t FrameDifference(dvdif::System system, const uint8_t* earlier, const uint8_t* later);

// The two terms the difference is made of.
struct Terms {
  bool blank = false;    // one frame has no intact video block, the other has
  double histogram = 0;  // share of the region histograms' mass that moved, 0 to 1
  double texture = 0;    // share of the blocks' class numbers (their AC activity) that moved
  double spatial = 0;    // mean level change of the motion-compensated map, in DC units
};
Terms FrameTerms(dvdif::System system, const uint8_t* earlier, const uint8_t* later);

inline uint32_t FrameDifference(bool is625, const uint8_t* earlier, const uint8_t* later) {
  return FrameDifference(dvdif::Dv25(is625), earlier, later);
}

}  // namespace dvcompare

#endif  // TAVDV_ENGINE_DV_COMPARE_H_
