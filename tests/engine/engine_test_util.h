// Helpers of the engine tests: frames of a DV file, an engine that releases itself.
#ifndef TAVDV_TESTS_ENGINE_ENGINE_TEST_UTIL_H_
#define TAVDV_TESTS_ENGINE_ENGINE_TEST_UTIL_H_

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tav_dv_engine.h"
#include "tests/support/test_paths.h"

namespace enginetest {

struct EngineDeleter {
  void operator()(ITavDvEngine* engine) const { engine->Release(); }
};
using EnginePtr = std::unique_ptr<ITavDvEngine, EngineDeleter>;

inline EnginePtr MakeEngine() { return EnginePtr(CreateTavDvEngine()); }

// The frames of a raw DV file of one system, each frameSize bytes; at most maxFrames of them.
// Read in blocks (byte-wise stream iterators are slow under the sanitizers). A missing or
// unreadable file is a test failure that names it; callers assert non-empty before indexing.
inline std::vector<std::vector<uint8_t>> Frames(const std::string& path, uint32_t frameSize,
                                                size_t maxFrames = SIZE_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<uint8_t>> frames;
  if (!in) {
    ADD_FAILURE() << "test file missing or unreadable: " << path;
    return frames;
  }
  std::vector<uint8_t> frame(frameSize);
  while (frames.size() < maxFrames &&
         in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frameSize))) {
    frames.push_back(frame);
  }
  return frames;
}

// A frame padded with zeros to the bytes that GetStreamParam reads (the largest frame).
inline std::vector<uint8_t> ProbeBuffer(std::vector<uint8_t> frame) {
  frame.resize(kDvMaxFrameSize, 0);
  return frame;
}

}  // namespace enginetest

#endif  // TAVDV_TESTS_ENGINE_ENGINE_TEST_UTIL_H_
