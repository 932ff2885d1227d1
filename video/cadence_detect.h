// Finding the 2:3 cadence from the luma of consecutive frames.
//
// In a telecined cycle (positions 0 to 4) two fields repeat: the first field in time of
// position 0 comes again in position 1, the second field of position 2 again in position 3
// (the bottom and the top field where the bottom field comes first, as in 525/60 DV; the top
// and the bottom field at 1080 lines, top field first). Between any other two frames both fields
// move on by one film frame. So over five consecutive frames, one cycle position shows both repeats
// and the others none: a cycle votes for the phase whose two repeats are far smaller than the field
// differences of every other phase. A cycle without motion (a still) cannot tell and votes for
// nothing; interlaced video and progressive 30p have no repeats and vote "none". Noise over film
// lifts the repeats to the noise's level, close to slow motion's differences: such a cycle only
// leans to its phase, and counts for it when the cycles around it lean the same way (video's
// phases differ by a few per cent at random, and lean nowhere for long).
#ifndef TAVDV_VIDEO_CADENCE_DETECT_H_
#define TAVDV_VIDEO_CADENCE_DETECT_H_

#include <cstdint>
#include <vector>

#include "interface/tav_cadence.h"

// What the cadence is found from, for frame i of a run of frames.
struct CadenceMeasure {
  // Mean absolute difference (luma levels, of 8x4 block means) between the fields of frames
  // i and i + 1 that come first in time, and between the second fields; 0 for the last frame.
  float firstFieldDiff = 0;
  float secondFieldDiff = 0;
  // Combing of frame i as it is, and of the second field of frame i woven with the first
  // field of frame i + 1 (0 for the last frame): how far lines stand out from the other
  // field's lines around them, beyond what their own field's lines suggest.
  float combSelf = 0;
  float combWoven = 0;
};

// Measures luma planes (width x height, row step width) of consecutive frames: Add each in
// turn; the measure of a frame is complete once the next one has been added. topFieldFirst
// says which field comes first in time: the top one (even lines) at 1080 lines, the bottom
// one in 525/60.
class CadenceMeter {
 public:
  CadenceMeter(uint32_t width, uint32_t height, bool topFieldFirst);
  // Throws std::bad_alloc.
  void Add(const uint8_t* luma);
  // A frame that cannot be decoded: the frame before stands in for it (a flat grey picture
  // at the start), so that it reads as a repeat, not as a cut. Throws std::bad_alloc.
  void AddStandIn();
  const std::vector<CadenceMeasure>& Measures() const { return measures_; }

 private:
  void BlockSums(const uint8_t* luma, std::vector<uint32_t>* top,
                 std::vector<uint32_t>* bottom) const;
  float Comb(const uint8_t* topSource, const uint8_t* bottomSource) const;

  uint32_t width_;
  uint32_t height_;
  bool topFieldFirst_;
  std::vector<uint8_t> previous_;
  std::vector<uint32_t> previousTop_, previousBottom_, top_, bottom_;
  std::vector<CadenceMeasure> measures_;
};

// The cadence over measures[0 .. size - 1] (frames firstFrame on): the vote of its cycles.
TAV_CADENCE CadenceOfRange(const std::vector<CadenceMeasure>& measures, int64_t firstFrame);

// The segments of stable cadence over measures (frames firstFrame on), in order, covering
// every frame. Throws std::bad_alloc.
std::vector<TAV_CADENCE_SEGMENT> CadenceSegments(const std::vector<CadenceMeasure>& measures,
                                                 int64_t firstFrame);

#endif  // TAVDV_VIDEO_CADENCE_DETECT_H_
