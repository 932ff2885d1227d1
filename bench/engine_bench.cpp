// The DV engine's speed: DecodeFrame frames/s per pixel format (one decoder thread, and one
// per core for BGRA), CompareFrames pairs/s and GetAudioSamples frames/s (stream 0, as 2
// channels), over the frames of a DV file held in memory. The file is --file=PATH, else the test
// set-up's ntsc_48k.dv and pal_48k.dv in the build tree. DecodeDamaged: one frame of 25, 50 and
// 100 Mb/s 1080-line test clips with a share of its video blocks lost, concealed on one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/dv_dif.h"
#include "engine/dv_engine.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "platform/tav_dv_engine.h"

namespace {

struct Clip {
  std::string path;
  uint32_t frameSize = 0;
  uint32_t is625 = 0;
  std::vector<uint8_t> bytes;
  size_t frames() const { return frameSize ? bytes.size() / frameSize : 0; }
  const uint8_t* frame(size_t n) const { return bytes.data() + n * frameSize; }
};

Clip LoadClip(const std::string& path) {
  Clip clip;
  clip.path = path;
  std::ifstream in(path, std::ios::binary);
  clip.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (clip.bytes.size() >= 4) {
    clip.is625 = (clip.bytes[3] & 0x80) != 0 ? 1 : 0;
    clip.frameSize = clip.is625 ? kDvFrameSize625 : kDvFrameSize525;
  }
  return clip;
}

std::vector<Clip>& Clips() {
  static std::vector<Clip> clips;
  return clips;
}

struct EngineHolder {
  explicit EngineHolder(int threads) : engine(CreateTavDvEngineWithThreads(threads)) {}
  ~EngineHolder() {
    if (engine != nullptr) engine->Release();
  }
  ITavDvEngine* engine;
};

void DecodeFrames(benchmark::State& state, const Clip* clip, uint32_t format, int threads) {
  EngineHolder holder(threads);
  if (holder.engine == nullptr || clip->frames() == 0) {
    state.SkipWithError("no engine or no frames");
    return;
  }
  std::vector<uint8_t> picture(tav::PictureSize(format, clip->is625 != 0));
  size_t n = 0;
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t fmt = format;
    const uint32_t code = holder.engine->DecodeFrame(
        clip->frame(n), format == TAV_PIXEL_RAW_DV ? nullptr : picture.data(), &clip->frameSize,
        format == TAV_PIXEL_RAW_DV ? nullptr : &size, &fmt, nullptr);
    if (code != 0) {
      state.SkipWithError("DecodeFrame failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
    n = (n + 1) % clip->frames();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The scene scan compares the frame it has just read with the one before, both in cache: so
// the pairs come from a window of the clip's first kCompareWindow frames (under 2 MB).
constexpr size_t kCompareWindow = 16;

void CompareFrames(benchmark::State& state, const Clip* clip) {
  EngineHolder holder(1);
  if (holder.engine == nullptr || clip->frames() < 2) {
    state.SkipWithError("no engine or too few frames");
    return;
  }
  const size_t window = clip->frames() < kCompareWindow ? clip->frames() : kCompareWindow;
  size_t n = 0;
  for (auto _ : state) {
    uint32_t difference = 0;
    if (holder.engine->CompareFrames(clip->is625, clip->frame(n), clip->frame(n + 1),
                                     &difference) != 0) {
      state.SkipWithError("CompareFrames failed");
      break;
    }
    benchmark::DoNotOptimize(difference);
    n = (n + 1) % (window - 1);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void AudioSamples(benchmark::State& state, const Clip* clip) {
  EngineHolder holder(1);
  if (holder.engine == nullptr || clip->frames() == 0) {
    state.SkipWithError("no engine or no frames");
    return;
  }
  std::vector<uint8_t> samples(kDvMaxSamplesPerFrame * 2 * 2);
  size_t n = 0;
  for (auto _ : state) {
    uint32_t count = 0;
    const uint32_t code = holder.engine->GetAudioSamples(clip->frame(n), samples.data(), &count,
                                                         clip->is625, 0, 2, 48000);
    if ((code & 0x80000000u) != 0) {
      state.SkipWithError("no audio in the clip");
      break;
    }
    benchmark::DoNotOptimize(samples.data());
    n = (n + 1) % clip->frames();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The first frame of a clip with `lost` of its video blocks, chosen by a fixed seed, out of their
// place (a wrong block number): nothing of them can be read, so each costs a concealed
// macroblock. Empty when the file is not there.
std::vector<uint8_t> DamagedFrame(const std::string& path, uint32_t lost) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> frame(dvdif::kMaxFrameSize);
  in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  const dvdif::System system = dvcheck::SystemOf(frame.data(), static_cast<size_t>(in.gcount()));
  if (in.gcount() < static_cast<std::streamsize>(dvdif::FrameSize(system))) return {};
  frame.resize(dvdif::FrameSize(system));
  std::vector<uint32_t> blocks;  // sequence * 135 + video block number
  for (uint32_t n = 0; n < dvdif::Sequences(system) * 135; ++n) blocks.push_back(n);
  std::mt19937 random(7);
  for (uint32_t i = 0; i < lost && i < blocks.size(); ++i) {
    const uint32_t pick = i + static_cast<uint32_t>(random() % (blocks.size() - i));
    std::swap(blocks[i], blocks[pick]);
    const uint32_t sequence = blocks[i] / 135;
    frame[size_t{sequence} * dvdif::kSequenceSize +
          dvdif::VideoBlockIndex(blocks[i] % 135) * dvdif::kBlockSize + 2] ^= 0x80;
  }
  return frame;
}

void DecodeDamaged(benchmark::State& state, const std::string& path, uint32_t lost) {
  EngineHolder holder(1);
  const std::vector<uint8_t> frame = DamagedFrame(path, lost);
  if (holder.engine == nullptr || frame.empty()) {
    state.SkipWithError("no engine or no clip");
    return;
  }
  const dvdif::System system = dvcheck::SystemOf(frame.data(), frame.size());
  std::vector<uint8_t> picture(dvvideo::PictureSize(TAV_PIXEL_I420, system));
  const auto frameSize = static_cast<uint32_t>(frame.size());
  for (auto _ : state) {
    uint32_t size = static_cast<uint32_t>(picture.size());
    uint32_t fmt = TAV_PIXEL_I420;
    uint32_t info = 0;
    if (holder.engine->DecodeFrame(frame.data(), picture.data(), &frameSize, &size, &fmt, &info) !=
        0) {
      state.SkipWithError("DecodeFrame failed");
      break;
    }
    benchmark::DoNotOptimize(picture.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

const struct {
  uint32_t format;
  const char* name;
} kFormats[] = {
    {TAV_PIXEL_BGR24, "BGR24"},   {TAV_PIXEL_RGB24, "RGB24"}, {TAV_PIXEL_BGRA32, "BGRA32"},
    {TAV_PIXEL_RGBA32, "RGBA32"}, {TAV_PIXEL_YUY2, "YUY2"},   {TAV_PIXEL_UYVY, "UYVY"},
    {TAV_PIXEL_RAW_DV, "RAW_DV"}, {TAV_PIXEL_I420, "I420"},   {TAV_PIXEL_YV12, "YV12"},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--file=", 7) == 0) paths.push_back(argv[i] + 7);
  }
  if (paths.empty()) {
    paths = {std::string(TAVDV_BINARY_DIR) + "/testdata/ntsc_48k.dv",
             std::string(TAVDV_BINARY_DIR) + "/testdata/pal_48k.dv"};
  }
  for (const std::string& path : paths) {
    Clips().push_back(LoadClip(path));
    if (Clips().back().frames() == 0) {
      std::fprintf(stderr, "no DV frames in %s\n", path.c_str());
      return 1;
    }
  }
  for (const Clip& clip : Clips()) {
    const std::string system = clip.is625 ? "625" : "525";
    for (const auto& f : kFormats) {
      benchmark::RegisterBenchmark(("DecodeFrame/" + system + "/" + f.name + "/threads:1").c_str(),
                                   DecodeFrames, &clip, f.format, 1)
          ->UseRealTime();
    }
    // Slice threads: 2, 4 and one per core (0).
    for (int threads : {2, 4, 0}) {
      std::string name = "DecodeFrame/" + system + "/BGRA32/threads:";
      name += threads == 0 ? "all" : std::to_string(threads);
      benchmark::RegisterBenchmark(name.c_str(), DecodeFrames, &clip, uint32_t(TAV_PIXEL_BGRA32),
                                   threads)
          ->UseRealTime();
    }
    benchmark::RegisterBenchmark(("CompareFrames/" + system).c_str(), CompareFrames, &clip);
    benchmark::RegisterBenchmark(("GetAudioSamples/" + system).c_str(), AudioSamples, &clip);
  }
  const std::string data = std::string(TAVDV_BINARY_DIR) + "/testdata/";
  const struct {
    const char* clip;
    const char* name;
    uint32_t lost[3];  // none, about half, nine in ten
  } damaged[] = {
      {"ntsc_48k.dv", "525", {0, 720, 1220}},
      {"dv50_525.dv", "dv50_525", {0, 1440, 2440}},
      {"dv100_1080_60.dv", "hd1080_60", {0, 2880, 4880}},
  };
  for (const auto& d : damaged) {
    for (uint32_t lost : d.lost) {
      benchmark::RegisterBenchmark(
          ("DecodeDamaged/" + std::string(d.name) + "/I420/lost:" + std::to_string(lost)).c_str(),
          DecodeDamaged, data + d.clip, lost)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
