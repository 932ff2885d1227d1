// The scene start decision: level, rise over the step before, and standing out from the run.
#include "scene/scene_cut_rule.h"

namespace tavrawdv {
namespace {

// Both scales in the engine's difference units, chosen on the tuning half of the tests' scene
// corpus. Up to the default the level does the work: it falls by a fifth a step from 76000
// (no cut between very different shots of the corpus lies below it), letting in ever closer
// framings, darker and more alike shots; at the default and above it only keeps still-picture
// noise out. The factor is 1.36 up to the default and falls by 16 % a step above it, where
// camera jerks, stuttering zooms and bursts of motion get listed.
constexpr uint32_t kLevel[10] = {76000, 60800, 48640, 38912, 20000,
                                 17000, 14000, 12000, 10000, 8000};
constexpr uint32_t kFactor[10] = {1360, 1360, 1360, 1360, 1360, 1142, 960, 806, 677, 569};
// Added to the run's second largest difference: a run of near-identical frames (a still
// picture) does not make every small change stand out.
constexpr uint64_t kFloor = 10000;

}  // namespace

SceneCutRule::SceneCutRule(uint32_t sensitivity)
    : level_(sensitivity >= 1 && sensitivity <= 10 ? kLevel[sensitivity - 1] : UINT32_MAX),
      factor_(sensitivity >= 1 && sensitivity <= 10 ? kFactor[sensitivity - 1] : UINT32_MAX),
      never_(sensitivity == 0 || sensitivity > 10) {}

void SceneCutRule::Add(uint32_t difference) {
  ++added_;
  ring_[added_ % kRing] = difference;
}

bool SceneCutRule::Next(bool end, uint64_t* frame, bool* starts) {
  const uint64_t k = decided_ + 1;
  if (k > added_ || (!end && k + kAfter > added_)) return false;
  decided_ = k;
  *frame = k;
  *starts = !never_ && StartsScene(k);
  return true;
}

bool SceneCutRule::StartsScene(uint64_t k) const {
  const uint32_t d = At(k);
  // Twice the previous difference, formed without wrapping.
  if (static_cast<uint64_t>(d) <= 2u * static_cast<uint64_t>(At(k - 1)) || d <= level_) {
    return false;
  }
  // The run's largest difference, then the largest apart from it and its two neighbours: a
  // flash or a damaged frame (two large differences side by side) counts once.
  const uint64_t first = k > kBefore ? k - kBefore : 1;
  const uint64_t last = k + kAfter < added_ ? k + kAfter : added_;
  uint64_t top = 0;
  uint32_t largest = 0;
  for (uint64_t j = first; j <= last; ++j) {
    if (j != k && (top == 0 || At(j) > largest)) {
      top = j;
      largest = At(j);
    }
  }
  uint32_t second = 0;
  for (uint64_t j = first; j <= last; ++j) {
    if (j != k && (j + 1 < top || j > top + 1) && At(j) > second) second = At(j);
  }
  return static_cast<uint64_t>(d) * 1000u > static_cast<uint64_t>(factor_) * (second + kFloor);
}

}  // namespace tavrawdv
