// Processor features and the library-wide cap on them.
#include "engine/dv_cpu.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace dvvideo {
namespace {

uint32_t Detect() {
  uint32_t flags = 0;
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
  // The CPU model must be read first: a kernel asked for from another library's static
  // constructor may run before libgcc's own constructor has read it.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuSse2;
  if ((flags & kCpuSse2) != 0 && __builtin_cpu_supports("avx2")) flags |= kCpuAvx2;
#endif
  return flags;
}

CpuLevel LimitFromEnvironment() {
  CpuLevel level = CpuLevel::kAvx2;
  const char* text = std::getenv("TAVDV_CPU");
  if (text != nullptr && *text != 0) ParseCpuLevel(text, &level);
  return level;
}

CpuLevel LevelOf(uint32_t flags) {
  if ((flags & kCpuAvx2) != 0) return CpuLevel::kAvx2;
  if ((flags & kCpuSse2) != 0) return CpuLevel::kSse2;
  return CpuLevel::kScalar;
}

// Constant-initialised, so that kernels chosen during static construction see them; kUnset
// until the first choice. Every transform asks, so the common path is one relaxed load.
constexpr uint32_t kUnset = ~0u;
std::atomic<uint32_t> gMask{kUnset};
std::atomic<uint32_t> gFlags{kUnset};

uint32_t Refresh() {
  uint32_t mask = gMask.load(std::memory_order_relaxed);
  if (mask == kUnset) {
    gMask.compare_exchange_strong(mask, CpuLevelFlags(LimitFromEnvironment()));
    mask = gMask.load(std::memory_order_relaxed);
  }
  const uint32_t flags = CpuFeatures() & mask;
  gFlags.store(flags, std::memory_order_relaxed);
  return flags;
}

}  // namespace

uint32_t CpuFeatures() {
  static const uint32_t features = Detect();
  return features;
}

uint32_t CpuFlags() {
  const uint32_t flags = gFlags.load(std::memory_order_relaxed);
  return flags != kUnset ? flags : Refresh();
}

uint32_t CpuLevelFlags(CpuLevel level) {
  switch (level) {
    case CpuLevel::kScalar:
      return 0;
    case CpuLevel::kSse2:
      return kCpuSse2;
    case CpuLevel::kAvx2:
      return kCpuSse2 | kCpuAvx2;
  }
  return 0;
}

CpuLevel ActiveCpuLevel() { return LevelOf(CpuFlags()); }

CpuLevel SetCpuLevelLimit(CpuLevel limit) {
  CpuFlags();  // the cap from the environment first, so that it is what is returned
  const uint32_t previous = gMask.exchange(CpuLevelFlags(limit), std::memory_order_relaxed);
  Refresh();
  return LevelOf(previous);
}

bool ParseCpuLevel(const char* text, CpuLevel* level) {
  static const struct {
    const char* name;
    CpuLevel level;
  } kNames[] = {
      {"scalar", CpuLevel::kScalar}, {"sse2", CpuLevel::kSse2}, {"avx2", CpuLevel::kAvx2}};
  for (const auto& n : kNames) {
    if (std::strcmp(text, n.name) == 0) {
      *level = n.level;
      return true;
    }
  }
  return false;
}

}  // namespace dvvideo
