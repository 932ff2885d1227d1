// The instruction-set levels of the engine tests: the ones this machine has, their names, and a
// cap that lasts as long as a scope.
#ifndef TAVDV_TESTS_ENGINE_CPU_LEVELS_H_
#define TAVDV_TESTS_ENGINE_CPU_LEVELS_H_

#include <cstdint>
#include <vector>

#include "engine/dv_cpu.h"

namespace enginetest {

// Restores the cap a test found.
class CpuLevelCap {
 public:
  explicit CpuLevelCap(dvvideo::CpuLevel level) : previous_(dvvideo::SetCpuLevelLimit(level)) {}
  ~CpuLevelCap() { dvvideo::SetCpuLevelLimit(previous_); }
  CpuLevelCap(const CpuLevelCap&) = delete;
  CpuLevelCap& operator=(const CpuLevelCap&) = delete;

 private:
  dvvideo::CpuLevel previous_;
};

inline std::vector<dvvideo::CpuLevel> MachineLevels() {
  using dvvideo::CpuLevel;
  std::vector<CpuLevel> levels;
  for (CpuLevel level : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2}) {
    const uint32_t needs = dvvideo::CpuLevelFlags(level);
    if ((dvvideo::CpuFeatures() & needs) == needs) levels.push_back(level);
  }
  return levels;
}

inline const char* Name(dvvideo::CpuLevel level) {
  using dvvideo::CpuLevel;
  return level == CpuLevel::kScalar ? "scalar" : level == CpuLevel::kSse2 ? "sse2" : "avx2";
}

}  // namespace enginetest

#endif  // TAVDV_TESTS_ENGINE_CPU_LEVELS_H_
