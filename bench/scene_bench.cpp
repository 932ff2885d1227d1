// Scene detection through the whole system: one iteration is a full scan of a DV file (decoder
// creation and probe included) at sensitivity 5, on the worker thread; items are frames.
//   scene_bench --file=FILE.dv [benchmark flags]
//   scene_bench --quality=CLIP.dv --cuts=CUTS.txt [--sensitivity=N]
// The second form prints the precision and recall of the scan's cuts against the clip's known
// cuts (the first frame of every shot after the first) and runs no benchmark. Without --file
// the test set-up's scene_cuts.dv of the build tree is used.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "interface/tav_raw_dv_host.h"

namespace {

std::string g_file = std::string(TAVDV_BINARY_DIR) + "/testdata/scene_cuts.dv";

struct Scan {
  uint32_t code = TAV_E_OPEN;
  int64_t frames = 0;
  int64_t frameSize = 0;
  std::vector<int64_t> scenes;
};

// Opens, probes and scans the whole file.
Scan ScanFile(const std::string& file, uint32_t sensitivity) {
  Scan scan;
  CTavRawDvDecode* dec = nullptr;
  const std::wstring path(file.begin(), file.end());
  TAV_OPEN_MODE mode = {};
  if (TavCreateRawDvDecode(&dec, path.c_str(), mode, TAV_FRAMERATE_NATIVE,
                           TAV_REPEAT_PATTERN_NONE) != TAV_OK) {
    return scan;
  }
  TAV_STREAM_INFO* info = nullptr;
  scan.code = dec->GetStreamInfo(&info);
  if (scan.code == TAV_OK) {
    scan.frames = info->videoStreams[0]->frameCount;
    scan.frameSize = tav::FrameSize(*info->videoStreams[0]);
    dec->ReleaseStreamInfo(info);
    tav::SceneEndWaiter sink;
    scan.code = dec->StartSceneDetect(0, scan.frames - 1, sensitivity, &sink, 0);
    if (scan.code == TAV_OK) {
      scan.code = sink.Wait();
      const tav::vector<int64_t>& v = dec->GetSceneList()->scenes;
      scan.scenes.assign(v.data, v.data + v.count);
    }
  }
  dec->Release();
  return scan;
}

void BM_SceneScan(benchmark::State& state) {
  int64_t frames = 0, bytes = 0;
  for (auto _ : state) {
    const Scan scan = ScanFile(g_file, 5);
    if (scan.code != TAV_OK) {
      state.SkipWithError("the scan failed (no such DV file?)");
      return;
    }
    frames += scan.frames;
    bytes += scan.frames * scan.frameSize;
    benchmark::DoNotOptimize(scan.scenes.data());
  }
  state.SetItemsProcessed(frames);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SceneScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Precision and recall of the cuts found (the list without its first entry, the range's
// start) against the known cuts.
int Quality(const std::string& clip, const std::string& cutsFile, uint32_t sensitivity) {
  std::set<int64_t> known;
  std::ifstream in(cutsFile);
  for (int64_t cut; in >> cut;) known.insert(cut);
  const Scan scan = ScanFile(clip, sensitivity);
  if (scan.code != TAV_OK || known.empty()) {
    std::fprintf(stderr, "cannot scan %s or read %s\n", clip.c_str(), cutsFile.c_str());
    return 1;
  }
  size_t found = 0, right = 0;
  for (size_t i = 1; i < scan.scenes.size(); ++i) {
    ++found;
    right += known.count(scan.scenes[i]);
  }
  const double precision = found == 0 ? 1.0 : static_cast<double>(right) / found;
  const double recall = static_cast<double>(right) / known.size();
  std::printf(
      "%s at sensitivity %u: %zu cuts found, %zu right, %zu known: precision %.3f, "
      "recall %.3f\n",
      clip.c_str(), sensitivity, found, right, known.size(), precision, recall);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string quality, cuts;
  uint32_t sensitivity = 5;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--file=", 0) == 0) {
      g_file = arg.substr(7);
    } else if (arg.rfind("--quality=", 0) == 0) {
      quality = arg.substr(10);
    } else if (arg.rfind("--cuts=", 0) == 0) {
      cuts = arg.substr(7);
    } else if (arg.rfind("--sensitivity=", 0) == 0) {
      sensitivity = static_cast<uint32_t>(std::strtoul(arg.c_str() + 14, nullptr, 10));
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!quality.empty()) return Quality(quality, cuts, sensitivity);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
