// The decision of the scene change scan: which frames begin a scene, from the differences of
// consecutive frames.
//
// A frame k is a scene start when its difference d(k-1, k)
//   - is more than twice the difference of the step before (so that steady motion, however
//     strong, is no cut, and a one-frame flash lists only its first frame);
//   - is above the sensitivity's level (high for 1, where only very different shots count);
//   - stands out from the run around it: it exceeds the sensitivity's factor times the run's
//     second largest difference (plus a small floor), the run being the kBefore steps before it
//     and the kAfter steps after it. The second largest is taken apart from the largest and
//     its two neighbours, so that a flash or a damaged frame nearby (two large differences side
//     by side), or another cut, does not hide a cut, while shaking, jerky or periodically
//     stuttering pictures raise the bar for themselves.
// The decision for frame k is due once the kAfter differences after it are known, or at the
// end of the range with what there is.
#ifndef TAVDV_SCENE_SCENE_CUT_RULE_H_
#define TAVDV_SCENE_SCENE_CUT_RULE_H_

#include <cstdint>

namespace tavrawdv {

class SceneCutRule {
 public:
  static constexpr uint32_t kBefore = 8;
  static constexpr uint32_t kAfter = 4;

  // Sensitivity 1 to 10; above 10 nothing stands out (0 is the scan's own case: no
  // comparison at all).
  explicit SceneCutRule(uint32_t sensitivity);

  // The difference d(k - 1, k) of the next frame k, for k = 1, 2, ... in turn.
  void Add(uint32_t difference);

  // The next frame whose decision is due (frames 2, 3, ... in turn; frame 1 is never one):
  // true with *frame and *starts set, false when none is due. At the end of the range every
  // remaining frame is due.
  bool Next(bool end, uint64_t* frame, bool* starts);

 private:
  static constexpr uint32_t kRing = 16;  // > kBefore + kAfter + 1
  bool StartsScene(uint64_t k) const;
  uint32_t At(uint64_t k) const { return ring_[k % kRing]; }

  uint32_t level_;   // the difference must exceed this
  uint32_t factor_;  // and this many thousandths of the run's second largest plus kFloor
  bool never_;       // sensitivity above 10
  uint32_t ring_[kRing] = {};
  uint64_t added_ = 0;    // differences known: frames 1..added_
  uint64_t decided_ = 1;  // frames decided: 2..decided_
};

}  // namespace tavrawdv

#endif  // TAVDV_SCENE_SCENE_CUT_RULE_H_
