// The frame reader inside every decoder: the engine, the stream fields, the video frame buffer,
// the audio block timing and the per-stream audio frame cache.
#ifndef TAVDV_DECODER_DV_FRAME_H_
#define TAVDV_DECODER_DV_FRAME_H_

#include <cstdint>
#include <memory>

#include "audio/band_limited.h"
#include "platform/tav_dv_engine.h"
#include "platform/tav_memory.h"

constexpr uint32_t kAudioSlots = 4;

namespace tavrawdv {
class RecordedAudio;
}

// Everything the decoder keeps for one audio stream: its description from the probe, its
// per-frame sample counts and its frame cache.
struct CDvAudioStream {
  CDvAudioStream() = default;
  CDvAudioStream(const CDvAudioStream&) = delete;
  CDvAudioStream& operator=(const CDvAudioStream&) = delete;

  // Set by the probe (probe/stream_probe.cpp).
  uint32_t audioChannels = 0;
  uint32_t audioSampleRate = 0;
  uint32_t audioSamplesPerFrame = 0;    // nominal; never 0 after a probe
  uint32_t audioBytesPerSample = 0;     // one sampling instant of every channel
  uint32_t defaultSamplesPerFrame = 0;  // credited to a frame whose own count cannot be read
  // Samples per frame, learnt as frames are needed (0 = not known yet); owned by the frame
  // reader, frameCount entries (audio/audio_timing.cpp).
  uint16_t* frameSampleCounts = nullptr;
  // The last frame read for the stream, and the decoded samples of the kept frame
  // (audio/audio_extract.cpp).
  TavMemory audioFrameBuffer;
  TavMemory audioSampleBuffer;
  int64_t cachedAudioFrame = -1;    // -1: none kept
  uint32_t cachedAudioSamples = 0;  // 0: the kept frame's audio could not be extracted
  // The kept frame's samples were delivered with some damaged ones concealed.
  bool cachedAudioConcealed = false;

  // Sync mode (audio/sync_audio.cpp): the samples each frame records by its packs, frameCount
  // entries made on first need (0: not known yet, kNoRecordedCount: none readable); the
  // neighbours of a frame being resampled, decoded; the interpolation kernel.
  std::unique_ptr<uint16_t[]> recordedCounts;
  struct SyncFrame {
    TavMemory samples;
    int64_t frame = -1;
    uint32_t count = 0;
    bool concealed = false;
  } syncFrames[40];  // a block ahead of the frame, and its neighbours
  TavMemory syncReadBuffer;
  tavrawdv::BandLimitedKernel kernel;
};

constexpr uint16_t kNoRecordedCount = 0xFFFF;

class CDvFrame {
 public:
  CDvFrame();
  virtual ~CDvFrame();
  CDvFrame(const CDvFrame&) = delete;
  CDvFrame& operator=(const CDvFrame&) = delete;

  // Reads frame frameNumber whole (frameSize bytes at frameNumber x frameSize) into buffer.
  [[nodiscard]] virtual uint32_t ReadFrame(int64_t frameNumber, uint8_t* buffer) = 0;

  // Audio timing (audio/audio_timing.cpp).
  [[nodiscard]] uint32_t SetupAudioTiming(uint32_t sampleRate, uint32_t streamCount);
  [[nodiscard]] uint32_t LocateAudioFrame(uint32_t streamIndex, int64_t samplePosition,
                                          int64_t* frameNumber, int64_t* firstSample);
  // Reads frame f (into frame) and the samples of the stream it records: TAV_E_READ when it
  // cannot be read; else TAV_OK, *counted the engine's code for the count (the mismatch code
  // for a frame held at another system's size, which records none of this stream).
  [[nodiscard]] uint32_t ReadAudioCount(uint32_t streamIndex, int64_t f, uint8_t* frame,
                                        uint32_t* engineCount, uint32_t* counted);
  // The samples credited to frame, whose own count is ownCount: that count, held to what a
  // sample buffer holds, except for the last frame of a block, which takes what remains of the
  // block's exact total. blockSum carries the credits of the block's earlier frames; it starts
  // again at 0 after the block's last frame.
  uint32_t CreditFrameSamples(int64_t frame, int64_t ownCount, int64_t* blockSum) const;
  // What a frame that records `recorded` samples counts on the frame clock: that count, or for a
  // frame recorded at another rate than the clock's, the clock's even share of its block.
  int64_t ClockShare(int64_t frame, int64_t recorded) const;
  // Sync mode (audio/sync_audio.cpp): frame f's span on the frame clock (span positions),
  // filled from the recorded samples of f and its neighbours, resampled, into
  // out (span x channels values). False when the frame is served as decoded: its recorded
  // samples are its span (locked continuous audio), or it lies in no run of audio that can be
  // resampled (silence, damaged counts).
  bool SyncFrameSpan(uint32_t streamIndex, int64_t frame, uint32_t span, uint32_t channels,
                     const uint8_t* decoded, uint32_t decodedCount, uint8_t* out);
  // Sample-accurate extraction with the frame cache (audio/audio_extract.cpp).
  [[nodiscard]] uint32_t ReadAudioSamples(uint32_t streamIndex, int64_t startSample,
                                          uint32_t sampleCount, uint8_t* dest,
                                          uint32_t* bufferBytes, uint32_t channels);
  void ReleaseAudioCache();

  // The samples the frames record, learnt in one pass over the file's packs on first use and
  // kept until the next probe (audio/exact_audio.cpp). 0 and *map set, or the pass's code.
  [[nodiscard]] uint32_t RecordedAudioMap(const tavrawdv::RecordedAudio** map);
  void ForgetRecordedAudio();
  // Opens stream streamIndex for sync-mode requests where the first frame (and so the probe)
  // does not record that pair but a later segment does. 0 when it can be served.
  [[nodiscard]] uint32_t OpenRecordedStream(uint32_t streamIndex);
  // Exact mode: sampleCount of the samples stream records, counted from its first recorded
  // sample, each once and in recording order, in 1 or 2 channels; *bufferBytes as for
  // ReadAudioSamples. Frames without audio add none.
  [[nodiscard]] uint32_t ReadExactAudio(uint32_t streamIndex, int64_t startSample,
                                        uint32_t sampleCount, uint8_t* dest, uint32_t* bufferBytes,
                                        uint32_t channels);
  // The frame clock of the sample-accurate positions (audio/audio_clock.cpp): where frame's
  // audio starts and how many positions it spans, and the positions of the whole file.
  [[nodiscard]] uint32_t ClockFrameSpan(uint32_t streamIndex, int64_t frame, int64_t* firstSample,
                                        uint32_t* span);
  [[nodiscard]] uint32_t ClockLength(uint32_t streamIndex, int64_t* length);
  // Forgets the kept frame of every stream (the buffers stay).
  void ForgetCachedAudioFrames();
  // One frame read and decoded into the caller's buffer (video/video_frame.cpp).
  [[nodiscard]] uint32_t DecodeOneFrame(int64_t frameNumber, uint8_t* buffer, uint32_t* bufferSize,
                                        uint32_t* pixelFormat, uint32_t* decodeInfo);

  ITavDvEngine* engine;
  int32_t is625;
  uint32_t frameSize;
  int64_t frameCount;
  TAV_DV_STREAM_PARAM streamParam;
  uint32_t audioSlotCount;
  uint32_t framesPerBlock;
  uint32_t samplesPerBlock;
  int16_t tenthBlockExtraSamples;
  TavMemory frameBuffer;
  // A frame before the one being decoded, read when that one's damage needs it
  // (video/video_frame.cpp); freed with frameBuffer.
  TavMemory earlierFrameBuffer;
  CDvAudioStream audio[kAudioSlots];
  // Exact mode: the recorded-audio map, and the last frame it decoded (audio/exact_audio.cpp).
  std::unique_ptr<tavrawdv::RecordedAudio> recordedAudio;
  TavMemory exactFrameBuffer;
  TavMemory exactSampleBuffer;
  int64_t exactCachedFrame = -1;
  uint32_t exactCachedStream = 0;
  uint32_t exactCachedCode = 0;  // the engine's code for the kept frame
};

#endif  // TAVDV_DECODER_DV_FRAME_H_
