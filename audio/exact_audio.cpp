// Exact mode: every sample the frames record, once and in recording order, counted from the
// stream's first recorded sample, whatever the frame clock credits each frame with.
#include <algorithm>
#include <cstring>
#include <new>

#include "audio/recorded_audio.h"
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

constexpr uint32_t kPairBytes = 4;  // one instant of a channel pair

// The rounded mean of a pair, halves away from zero: the down-mix of the audio converter.
int16_t MeanOf(int16_t a, int16_t b) {
  const int32_t sum = a + b;
  return static_cast<int16_t>(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2));
}

void CopyInstants(const uint8_t* pairs, uint32_t count, uint32_t channels, uint8_t* dest) {
  if (channels == 2) {
    std::memcpy(dest, pairs, static_cast<size_t>(count) * kPairBytes);
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    int16_t a;
    int16_t b;
    std::memcpy(&a, pairs + k * kPairBytes, 2);
    std::memcpy(&b, pairs + k * kPairBytes + 2, 2);
    const int16_t m = MeanOf(a, b);
    std::memcpy(dest + k * 2u, &m, 2);
  }
}

bool IsNegative(uint32_t code) { return static_cast<int32_t>(code) < 0; }

}  // namespace

uint32_t CDvFrame::RecordedAudioMap(const tavrawdv::RecordedAudio** map) {
  *map = nullptr;
  if (frameSize == 0) return TAV_E_AUDIO_STREAM;  // before any probe
  if (recordedAudio == nullptr) {
    std::unique_ptr<tavrawdv::RecordedAudio> built(new (std::nothrow) tavrawdv::RecordedAudio());
    if (built == nullptr) return TAV_E_MEMORY;
    const uint32_t result = built->Build(*this);
    if (result != TAV_OK) return result;
    recordedAudio = std::move(built);
  }
  *map = recordedAudio.get();
  return TAV_OK;
}

void CDvFrame::ForgetRecordedAudio() {
  recordedAudio.reset();
  exactCachedFrame = -1;
}

namespace {

// Decodes frame f's samples of stream into the reader's exact-mode buffers, unless they are
// the ones kept there. False when the frame cannot be read.
bool LoadExactFrame(CDvFrame& r, const tavrawdv::RecordedAudio& map, uint32_t stream, int64_t f,
                    uint8_t* frame, uint8_t* samples) {
  if (f == r.exactCachedFrame && stream == r.exactCachedStream) return true;
  r.exactCachedFrame = -1;
  if (r.ReadFrame(f, frame) != TAV_OK) return false;
  uint32_t decoded = 0;
  r.exactCachedCode =
      r.engine->GetAudioSamples(frame, samples, &decoded, static_cast<uint32_t>(r.is625), stream, 2,
                                map.SegmentOf(f).mode.sampleRate);
  // Samples the packs promise beyond those decoded, or a frame whose audio could not be
  // extracted at all, are silence.
  if (IsNegative(r.exactCachedCode)) decoded = 0;
  decoded = std::min(decoded, kDvMaxSamplesPerFrame);
  std::memset(samples + static_cast<size_t>(decoded) * kPairBytes, 0,
              static_cast<size_t>(kDvMaxSamplesPerFrame - decoded) * kPairBytes);
  r.exactCachedFrame = f;
  r.exactCachedStream = stream;
  return true;
}

}  // namespace

uint32_t CDvFrame::ReadExactAudio(uint32_t streamIndex, int64_t startSample, uint32_t sampleCount,
                                  uint8_t* dest, uint32_t* bufferBytes, uint32_t channels) {
  const uint32_t capacity = *bufferBytes;
  *bufferBytes = 0;
  if (channels < 1 || channels > 2) return TAV_E_CHANNELS;
  const uint64_t wanted = static_cast<uint64_t>(sampleCount) * channels * 2u;
  if (dest == nullptr || wanted > capacity) return TAV_E_BUFFER_TOO_SMALL;
  const tavrawdv::RecordedAudio* map = nullptr;
  const uint32_t built = RecordedAudioMap(&map);
  if (built != TAV_OK) return built;
  if (streamIndex >= map->Streams()) return TAV_E_AUDIO_STREAM;
  if (startSample < 0 || startSample >= map->Total(streamIndex)) return TAV_E_AUDIO_RANGE;

  uint8_t* frame = nullptr;
  uint8_t* samples = nullptr;
  if (!exactFrameBuffer.Initialize(&frame, frameSize, 16) ||
      !exactSampleBuffer.Initialize(&samples, kDvMaxSamplesPerFrame * kPairBytes, 16)) {
    exactCachedFrame = -1;
    return TAV_E_MEMORY;
  }
  bool silence = false;
  bool concealed = false;
  uint32_t written = 0;
  for (int64_t f = map->FrameOf(streamIndex, startSample);
       written < sampleCount && f < map->Frames(); ++f) {
    const uint32_t count = map->Count(streamIndex, f);
    if (count == 0) continue;
    if (!LoadExactFrame(*this, *map, streamIndex, f, frame, samples)) return TAV_E_READ;
    silence = silence || IsNegative(exactCachedCode);
    concealed = concealed || (exactCachedCode != TAV_OK && !IsNegative(exactCachedCode));
    const int64_t position = startSample + written;
    const auto skip = static_cast<uint32_t>(position - map->FirstSample(streamIndex, f));
    const uint32_t take = std::min(count - skip, sampleCount - written);
    CopyInstants(samples + static_cast<size_t>(skip) * kPairBytes, take, channels,
                 dest + static_cast<size_t>(written) * channels * 2u);
    written += take;
    *bufferBytes = written * channels * 2u;
  }
  if (written < sampleCount) return TAV_E_AUDIO_RANGE;
  if (silence) return TAV_W_AUDIO_SILENCE;
  return concealed ? TAV_W_ENGINE_AUDIO_CONCEALED : TAV_OK;
}

uint32_t CDvFrame::OpenRecordedStream(uint32_t streamIndex) {
  if (streamIndex >= kAudioSlots || audioSlotCount == 0) return TAV_E_AUDIO_STREAM;
  if (streamIndex < audioSlotCount && audio[streamIndex].frameSampleCounts != nullptr) {
    return TAV_OK;
  }
  const tavrawdv::RecordedAudio* map = nullptr;
  const uint32_t built = RecordedAudioMap(&map);
  if (built != TAV_OK) return built;
  if (streamIndex >= map->Streams()) return TAV_E_AUDIO_STREAM;
  // A pair that the first frame does not record is served like the first stream, at the
  // frame clock's rate: silence where no frame records it, its recorded audio resampled
  // onto the clock where a segment does.
  const size_t entries = static_cast<size_t>(frameCount > 0 ? frameCount : 0);
  for (uint32_t k = audioSlotCount; k <= streamIndex; ++k) {
    uint16_t* counts = new (std::nothrow) uint16_t[entries]();
    if (counts == nullptr) return TAV_E_MEMORY;
    CDvAudioStream& stream = audio[k];
    delete[] stream.frameSampleCounts;
    stream.frameSampleCounts = counts;
    stream.recordedCounts.reset();
    for (CDvAudioStream::SyncFrame& kept : stream.syncFrames) kept.frame = -1;
    stream.cachedAudioFrame = -1;
    stream.cachedAudioSamples = 0;
    stream.audioChannels = 2;
    stream.audioSampleRate = audio[0].audioSampleRate;
    stream.audioSamplesPerFrame = audio[0].audioSamplesPerFrame;
    stream.audioBytesPerSample = 4;
    stream.defaultSamplesPerFrame = audio[0].defaultSamplesPerFrame;
    streamParam.audio[k] = streamParam.audio[0];
    streamParam.audio[k].channels = 2;
    audioSlotCount = k + 1;
    if (streamParam.audioStreamCount < k + 1) streamParam.audioStreamCount = k + 1;
  }
  return TAV_OK;
}
