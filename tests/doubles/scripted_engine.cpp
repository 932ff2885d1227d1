// The scripted DV engine and the CreateTavDvEngine of the unit test binary.
#include "tests/doubles/scripted_engine.h"

#include <cstring>
#include <new>

#include "interface/tav_raw_dv_decode.h"

namespace {
ScriptedEngine* g_armed = nullptr;
bool g_failCreation = false;
}  // namespace

int64_t FrameTag(const uint8_t* frame) {
  if (frame == nullptr) return -1;
  int64_t tag = 0;
  std::memcpy(&tag, frame, sizeof tag);
  return tag;
}

TAV_DV_STREAM_PARAM ScriptedEngine::DefaultParam525() {
  TAV_DV_STREAM_PARAM p = {};
  p.frameRateNum = 30000;
  p.frameRateDen = 1001;
  p.imageHeight = 480;
  p.imageWidth = 720;
  p.is625 = 0;
  p.audioStreamCount = 1;
  p.audio[0] = {2, 48000, 16, 1, 1602, 3};
  return p;
}

TAV_DV_STREAM_PARAM ScriptedEngine::DefaultParam625() {
  TAV_DV_STREAM_PARAM p = DefaultParam525();
  p.frameRateNum = 25;
  p.frameRateDen = 1;
  p.imageHeight = 576;
  p.is625 = 1;
  p.videoAttr2 = 1;
  p.audio[0].samplesPerFrame = 1920;
  return p;
}

void ScriptedEngine::Record(const Call& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

std::vector<ScriptedEngine::Call> ScriptedEngine::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<ScriptedEngine::Call> ScriptedEngine::CallsOf(const std::string& op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Call> out;
  for (const Call& c : calls_) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

void ScriptedEngine::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

uint32_t ScriptedEngine::GetStreamParam(const uint8_t* frame, TAV_DV_STREAM_PARAM* out) {
  Call c;
  c.op = "GetStreamParam";
  c.frame = FrameTag(frame);
  Record(c);
  if (onGetStreamParam) return onGetStreamParam(frame, out);
  *out = param;
  return 0;
}

uint32_t ScriptedEngine::DecodeFrame(const uint8_t* frame, uint8_t* dest, const uint32_t* frameSize,
                                     uint32_t* bufferSize, const uint32_t* pixelFormat,
                                     uint32_t* decodeInfo) {
  Call c;
  c.op = "DecodeFrame";
  c.frame = FrameTag(frame);
  c.dest = dest;
  c.frameSize = frameSize ? *frameSize : 0;
  c.bufferSizeNull = bufferSize == nullptr;
  c.bufferSize = bufferSize ? *bufferSize : 0;
  c.pixelFormat = pixelFormat ? *pixelFormat : 0;
  c.decodeInfoNull = decodeInfo == nullptr;
  Record(c);
  if (onDecodeFrame)
    return onDecodeFrame(frame, dest, frameSize, bufferSize, pixelFormat, decodeInfo);
  // Default: fill the destination with the frame's tag byte, report 0 flags.
  if (dest != nullptr && bufferSize != nullptr)
    std::memset(dest, static_cast<int>(c.frame & 0xFF), *bufferSize);
  if (decodeInfo != nullptr) *decodeInfo = 0;
  return 0;
}

uint32_t ScriptedEngine::GetAudioSampleCount(const uint8_t* frame, uint32_t* count, uint32_t is625,
                                             uint32_t streamIndex, uint32_t channels,
                                             uint32_t sampleRate) {
  Call c;
  c.op = "GetAudioSampleCount";
  c.frame = FrameTag(frame);
  c.is625 = is625;
  c.streamIndex = streamIndex;
  c.channels = channels;
  c.sampleRate = sampleRate;
  Record(c);
  if (onGetAudioSampleCount) return onGetAudioSampleCount(frame, count, streamIndex);
  *count = param.audio[streamIndex & 3].samplesPerFrame;
  return 0;
}

uint32_t ScriptedEngine::GetAudioSamples(const uint8_t* frame, uint8_t* dest, uint32_t* count,
                                         uint32_t is625, uint32_t streamIndex, uint32_t channels,
                                         uint32_t sampleRate) {
  Call c;
  c.op = "GetAudioSamples";
  c.frame = FrameTag(frame);
  c.dest = dest;
  c.is625 = is625;
  c.streamIndex = streamIndex;
  c.channels = channels;
  c.sampleRate = sampleRate;
  Record(c);
  if (onGetAudioSamples) return onGetAudioSamples(frame, dest, count, streamIndex, channels);
  *count = 0;
  return TAV_E_ENGINE_NO_AUDIO;
}

uint32_t ScriptedEngine::QueryFrame(const uint8_t* frame, uint32_t a, uint32_t b, uint32_t is625) {
  Call c;
  c.op = "QueryFrame";
  c.frame = FrameTag(frame);
  c.a = a;
  c.b = b;
  c.is625 = is625;
  Record(c);
  if (onQueryFrame) return onQueryFrame(frame, a, b, is625);
  return 0;
}

uint32_t ScriptedEngine::CompareFrames(uint32_t is625, const uint8_t* earlier, const uint8_t* later,
                                       uint32_t* difference) {
  Call c;
  c.op = "CompareFrames";
  c.is625 = is625;
  c.frame = FrameTag(earlier);
  c.otherFrame = FrameTag(later);
  Record(c);
  if (onCompareFrames) return onCompareFrames(earlier, later, difference);
  *difference = 0;
  return 0;
}

uint32_t ScriptedEngine::Release() {
  Call c;
  c.op = "Release";
  Record(c);
  released = true;
  if (this != g_armed) delete this;
  return 0;
}

void ScriptedEngine::Arm(ScriptedEngine* engine) { g_armed = engine; }
void ScriptedEngine::FailCreation(bool fail) { g_failCreation = fail; }
ScriptedEngine* ScriptedEngine::Armed() { return g_armed; }
void ScriptedEngine::Disarm() {
  g_armed = nullptr;
  g_failCreation = false;
}

ITavDvEngine* CreateTavDvEngine() {
  if (g_failCreation) return nullptr;
  if (g_armed != nullptr) return g_armed;
  return new (std::nothrow) ScriptedEngine();
}

// Armed and failed as CreateTavDvEngine: the double has no threads either way.
ITavDvEngine* CreateSingleThreadTavDvEngine() { return CreateTavDvEngine(); }
