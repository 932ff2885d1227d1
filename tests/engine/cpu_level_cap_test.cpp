// The instruction-set cap: the names TAVDV_CPU takes, the level a cap leaves active and the
// transforms it leaves chosen.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dv_cpu.h"
#include "engine/dv_idct.h"
#include "tests/engine/cpu_levels.h"

namespace {

using dvvideo::CpuLevel;
using enginetest::CpuLevelCap;
using enginetest::MachineLevels;
using enginetest::Name;

TEST(CpuLevelsTest, CapNamesAndLevels) {
  struct NameCase {
    const char* text;
    bool valid;
    CpuLevel level;
  };
  const NameCase kNames[] = {
      {"scalar", true, CpuLevel::kScalar}, {"sse2", true, CpuLevel::kSse2},
      {"avx2", true, CpuLevel::kAvx2},     {"AVX2", false, CpuLevel::kAvx2},
      {"", false, CpuLevel::kAvx2},        {"avx512", false, CpuLevel::kAvx2}};
  for (const NameCase& n : kNames) {
    CpuLevel level = CpuLevel::kAvx2;
    EXPECT_EQ(dvvideo::ParseCpuLevel(n.text, &level), n.valid) << n.text;
    EXPECT_EQ(level, n.level) << n.text;  // unchanged when the name is not one
  }
  // A cap at or below the machine's level is the active level; one above stays at the machine's.
  const std::vector<CpuLevel> levels = MachineLevels();
  for (CpuLevel cap : {CpuLevel::kScalar, CpuLevel::kSse2, CpuLevel::kAvx2}) {
    CpuLevelCap capped(cap);
    const CpuLevel expected = cap <= levels.back() ? cap : levels.back();
    EXPECT_EQ(dvvideo::ActiveCpuLevel(), expected) << Name(cap);
    EXPECT_EQ(dvvideo::CpuFlags() & ~dvvideo::CpuLevelFlags(cap), 0u) << Name(cap);
    // The tables follow the cap: a two-block transform only at AVX2.
    EXPECT_EQ(dvvideo::IdctPair(dvvideo::kDct88) != nullptr, expected == CpuLevel::kAvx2);
  }
}

}  // namespace
