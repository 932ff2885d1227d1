// Placeholder until the DV engine is built: refuses every frame.
#include <new>

#include "interface/tav_raw_dv_decode.h"
#include "platform/tav_dv_engine.h"

namespace {

class PlaceholderEngine final : public ITavDvEngine {
 public:
  uint32_t GetStreamParam(const uint8_t*, TAV_DV_STREAM_PARAM*) override { return TAV_E_ENGINE_NOT_DV; }
  uint32_t DecodeFrame(const uint8_t*, uint8_t*, const uint32_t*, uint32_t*, const uint32_t*, uint32_t*) override { return TAV_E_ENGINE_NOT_DV; }
  uint32_t GetAudioSampleCount(const uint8_t*, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) override { return TAV_E_ENGINE_NO_AUDIO; }
  uint32_t GetAudioSamples(const uint8_t*, uint8_t*, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t) override { return TAV_E_ENGINE_NO_AUDIO; }
  uint32_t QueryFrame(const uint8_t*, uint32_t, uint32_t, uint32_t) override { return TAV_E_ENGINE_NOT_DV; }
  uint32_t CompareFrames(uint32_t, const uint8_t*, const uint8_t*, uint32_t* difference) override { *difference = 0; return 0; }
  uint32_t Release() override { delete this; return 0; }
};

}  // namespace

ITavDvEngine* CreateTavDvEngine() { return new (std::nothrow) PlaceholderEngine(); }
