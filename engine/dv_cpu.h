// The processor features the engine's kernels may use: found once, the same for every thread,
// and capped for the whole library by TAVDV_CPU=scalar|sse2|avx2 in the environment or by a
// test through SetCpuLevelLimit, so that every level can be run and compared end to end.
#ifndef TAVDV_ENGINE_DV_CPU_H_
#define TAVDV_ENGINE_DV_CPU_H_

#include <cstdint>

namespace dvvideo {

// Bits of the flags word.
constexpr uint32_t kCpuSse2 = 1u << 0;
constexpr uint32_t kCpuAvx2 = 1u << 1;

// The instruction-set levels the kernel tables come in; each level includes those below it.
enum class CpuLevel : uint8_t { kScalar, kSse2, kAvx2 };

// What this processor has and this build can compile kernels for (no cap applied).
uint32_t CpuFeatures();
// CpuFeatures() within the current cap: what the kernels are chosen from.
uint32_t CpuFlags();
// The flags a level stands for.
uint32_t CpuLevelFlags(CpuLevel level);
// The highest level the current flags allow.
CpuLevel ActiveCpuLevel();

// Caps the level for the whole library from the next kernel choice on (a level above the
// processor's is the processor's); returns the previous cap. Starts as TAVDV_CPU says, or
// kAvx2 (no cap).
CpuLevel SetCpuLevelLimit(CpuLevel limit);

// The level a TAVDV_CPU value names; false for anything else.
bool ParseCpuLevel(const char* text, CpuLevel* level);

}  // namespace dvvideo

#endif  // TAVDV_ENGINE_DV_CPU_H_
