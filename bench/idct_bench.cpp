// The inverse DCTs at each instruction-set level: blocks of coefficients of the sizes real
// frames have, one block at a time and (AVX2) two at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/dv_cpu.h"
#include "engine/dv_idct.h"

namespace {

constexpr int kBlocks = 256;

struct alignas(16) Block {
  int16_t c[64];
};

// Low frequencies large, high ones mostly zero, as dequantised DV blocks are.
const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = [] {
    std::mt19937 random(7);
    std::vector<Block> b(kBlocks);
    for (Block& block : b) {
      for (int i = 0; i < 64; ++i) {
        const int r = i / 8, c = i % 8;
        const int range = (r + c) < 4 ? 2000 : (random() % 4 == 0 ? 200 : 0);
        block.c[i] =
            static_cast<int16_t>(range == 0 ? 0 : static_cast<int>(random() % (2 * range)) - range);
      }
    }
    return b;
  }();
  return blocks;
}

void Single(benchmark::State& state, dvvideo::CpuLevel level, dvvideo::DctMode mode) {
  const dvvideo::TransformKernels* t = dvvideo::TransformKernelsOf(level);
  if (t == nullptr) {
    state.SkipWithError("no such instructions here");
    return;
  }
  const std::vector<Block>& blocks = Blocks();
  uint8_t out[8 * 64];
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; ++i) t->block[mode](blocks[i].c, out + (i % 8) * 8, 64);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlocks);
}

void Pair(benchmark::State& state, dvvideo::DctMode mode) {
  const dvvideo::TransformKernels* t = dvvideo::TransformKernelsOf(dvvideo::CpuLevel::kAvx2);
  if (t == nullptr) {
    state.SkipWithError("no such instructions here");
    return;
  }
  const std::vector<Block>& blocks = Blocks();
  uint8_t out[16 * 64];
  for (auto _ : state) {
    for (int i = 0; i < kBlocks; i += 2)
      t->pair[mode](blocks[i].c, out, 64, blocks[i + 1].c, out + 8, 64);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlocks);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const struct {
    dvvideo::DctMode mode;
    const char* name;
  } kModes[] = {{dvvideo::kDct88, "88"}, {dvvideo::kDct248, "248"}};
  const struct {
    dvvideo::CpuLevel level;
    const char* name;
  } kLevels[] = {{dvvideo::CpuLevel::kScalar, "scalar"}, {dvvideo::CpuLevel::kSse2, "sse2"}};
  for (const auto& m : kModes) {
    for (const auto& l : kLevels) {
      benchmark::RegisterBenchmark((std::string("Idct/") + m.name + "/" + l.name).c_str(), Single,
                                   l.level, m.mode);
    }
    benchmark::RegisterBenchmark((std::string("Idct/") + m.name + "/avx2_pair").c_str(), Pair,
                                 m.mode);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
