// The DV engine as the decoder sees it: stream analysis, picture and audio decoding, and the
// frame difference used by scene detection.
#ifndef TAVDV_PLATFORM_TAV_DV_ENGINE_H_
#define TAVDV_PLATFORM_TAV_DV_ENGINE_H_

#include <cstdint>

// One audio stream (a channel pair) as the engine reports it; 24 bytes.
struct TAV_DV_AUDIO_PARAM {
  uint32_t channels;         // 1 or 2
  uint32_t sampleRate;       // Hz: 48000, 44100 or 32000
  uint32_t audioAttr1;       // quantisation in bits: 16 or 12
  uint32_t audioAttr2;       // TAV_AUDIO_LOCK
  uint32_t samplesPerFrame;  // nominal samples per channel in one frame (average, rounded)
  uint32_t channelLayout;    // TAV_CHANNEL_LAYOUT
};

// What GetStreamParam fills from one frame; 140 bytes.
struct TAV_DV_STREAM_PARAM {
  uint32_t reserved0;
  uint32_t videoAttr1;  // TAV_VIDEO_ASPECT
  uint32_t videoAttr2;  // TAV_VIDEO_CHROMA
  uint32_t reserved12;
  uint32_t frameRateNum;      // 30000 or 25 (1080/60i and 1080/50i alike); 60000 or 50 (720p)
  uint32_t frameRateDen;      // 1001 or 1
  uint32_t imageHeight;       // 480 or 576; 1080 or 720 (100 Mb/s)
  uint32_t imageWidth;        // 720; 1280 or 1440 (1080-line, for 1920); 960 (720-line)
  uint32_t is625;             // the system word (below): 0 or 1 for 25 Mb/s
  uint32_t frameSize;         // bytes of one frame of the system
  uint32_t audioStreamCount;  // 0 to 4: channel pairs that carry audio
  TAV_DV_AUDIO_PARAM audio[4];
};
static_assert(sizeof(TAV_DV_AUDIO_PARAM) == 24, "engine audio record layout");
static_assert(sizeof(TAV_DV_STREAM_PARAM) == 140, "engine stream record layout");

// The engine's frame sizes: 25 Mb/s, and the largest of the family (100 Mb/s 1080/50i, four
// DIF channels of 144000 bytes).
constexpr uint32_t kDvFrameSize525 = 120000;
constexpr uint32_t kDvFrameSize625 = 144000;
constexpr uint32_t kDvMaxFrameSize = 576000;

// The system word: what the engine reports as TAV_DV_STREAM_PARAM's is625 and takes back in
// its is625 arguments. Bit 0 is the 50 Hz flag (625/50); bits 4..5 name the kind of DV (0: 25
// Mb/s, 1: 50 Mb/s, 2: 100 Mb/s 1080-line, 3: 100 Mb/s 720-line), so 25 Mb/s words are 0 and 1.
constexpr bool DvSystemIs625(uint32_t system) { return (system & 1u) != 0; }
constexpr uint32_t DvSystemKind(uint32_t system) { return (system >> 4) & 3u; }
// Whether 24p film can reach the system by 2:3 pulldown: the 60 Hz interlaced ones (525/60 at
// 25 and 50 Mb/s, 1080/60i). 50 Hz material is not telecined, and 720-line frames are
// progressive, with no fields to weave.
constexpr bool DvSystemCarriesPulldown(uint32_t system) {
  return !DvSystemIs625(system) && DvSystemKind(system) != 3;
}
// Whether the top field (the even lines) comes first in time: 1080-line interlace is top field
// first; 525/60 and 625/50 DV are bottom field first.
constexpr bool DvSystemTopFieldFirst(uint32_t system) { return DvSystemKind(system) == 2; }
// Most samples per channel one frame can carry (48 kHz at 625/50 is 1944; the engine never
// writes more than this).
constexpr uint32_t kDvMaxSamplesPerFrame = 2944;

// The frames before the one being decoded, which the engine asks for only when that frame is
// damaged: the frame before fills its lost macroblocks, and an unreadable frame is served as the
// nearest readable frame before it.
class ITavDvFrameHistory {
 public:
  // The bytes of the frame `back` frames before the one being decoded (1: the one just before),
  // as many as that frame's; valid until the next call. Null when the file has no such frame or
  // it cannot be read.
  virtual const uint8_t* EarlierFrame(uint32_t back) = 0;

 protected:
  ~ITavDvFrameHistory() = default;
};

// All operations return 0 on success or a TAV_E_ENGINE_* / TAV_W_ENGINE_* code. "frame" is one
// frame's bytes (frameSize, as the probe found; GetStreamParam gets kDvMaxFrameSize bytes, zero
// where the file gave none), and an is625 argument is the probe's system word: it tells the
// engine how many bytes the frame has.
class ITavDvEngine {
 public:
  // Decides the system from the header's DSF bit, the VAUX source pack's signal type and the
  // DIF channels the frame spans, and fills every field of *param from the frame's header,
  // VAUX and AAUX packs (reserved fields 0; no audio stream when the frame has no usable AAUX
  // source pack). Codes: 0; TAV_E_ENGINE_NOT_DV; TAV_E_ENGINE_UNSUPPORTED.
  [[nodiscard]] virtual uint32_t GetStreamParam(const uint8_t* frame,
                                                TAV_DV_STREAM_PARAM* param) = 0;
  // Decodes the frame into dest in *pixelFormat. *frameSize is the frame's byte count;
  // *bufferSize the destination's capacity, set to the bytes written on success. For format 7
  // dest and bufferSize are null: the frame is only validated. decodeInfo may be null; it
  // gets TAV_DECODE_INFO flags on success. Codes, in the order checked:
  // TAV_E_ENGINE_PIXEL_FORMAT; TAV_E_ENGINE_UNSUPPORTED (*frameSize no system's);
  // TAV_E_ENGINE_NOT_DV; TAV_E_ENGINE_SYSTEM_MISMATCH (the frame names another
  // system than its size and header say, or its size is not that of the system); then (not format
  // 7) TAV_E_ENGINE_BUFFER; TAV_E_ENGINE_DECODE; TAV_E_ENGINE_MEMORY. Nothing is written on
  // failure.
  [[nodiscard]] virtual uint32_t DecodeFrame(const uint8_t* frame, uint8_t* dest,
                                             const uint32_t* frameSize, uint32_t* bufferSize,
                                             const uint32_t* pixelFormat, uint32_t* decodeInfo) = 0;
  // The samples per channel that the frame carries for the stream (its AAUX source pack).
  // Stream i of a frame of several DIF channels is the pair of DIF channel i; the audio calls
  // take 1080-line words as well, ahead of their pictures.
  [[nodiscard]] virtual uint32_t GetAudioSampleCount(const uint8_t* frame, uint32_t* count,
                                                     uint32_t is625, uint32_t streamIndex,
                                                     uint32_t channels, uint32_t sampleRate) = 0;
  // The frame's samples of the stream: 16-bit, channels of one instant side by side,
  // channels x *count x 2 bytes, never more than kDvMaxSamplesPerFrame per channel.
  // Negative code (high bit): no audio extracted. Positive nonzero: delivered, some concealed.
  [[nodiscard]] virtual uint32_t GetAudioSamples(const uint8_t* frame, uint8_t* dest,
                                                 uint32_t* count, uint32_t is625,
                                                 uint32_t streamIndex, uint32_t channels,
                                                 uint32_t sampleRate) = 0;
  // Checks the file's first frame; a and b come from the host. The frame must be a DV frame
  // that the engine decodes (TAV_E_ENGINE_NOT_DV, TAV_E_ENGINE_UNSUPPORTED) of the system is625
  // names (TAV_E_ENGINE_SYSTEM_MISMATCH); a nonzero also requires it to decode
  // (TAV_E_ENGINE_DECODE, TAV_E_ENGINE_MEMORY); b is ignored.
  [[nodiscard]] virtual uint32_t QueryFrame(const uint8_t* frame, uint32_t a, uint32_t b,
                                            uint32_t is625) = 0;
  // Difference of two frames from their DC coefficients; always stores *difference. Safe to
  // call from another thread while any other operation of the same engine runs.
  // Scale (engine/dv_compare.h): 0 for alike frames to 373248 for frames with nothing in
  // common: the share of the DC-level histograms of the picture's super-block regions (luma
  // and chroma) that changed, averaged over the regions. Cuts between different shots give
  // about 190000 to 360000, jump cuts of one scene 110000 to 190000, camera jerks 40000 to
  // 95000, steady motion, zoom and noise inside a shot mostly below 60000 and level from frame
  // to frame. Blocks with an error status are left out. Every kind of the family is read.
  // Returns 0 (a null frame: *difference 0 and TAV_E_ENGINE_NOT_DV).
  [[nodiscard]] virtual uint32_t CompareFrames(uint32_t is625, const uint8_t* earlier,
                                               const uint8_t* later, uint32_t* difference) = 0;
  // Destroys the engine.
  virtual uint32_t Release() = 0;
  // DecodeFrame, concealing damage from the frames before (history may be null: damage is then
  // concealed from the frame's own intact macroblocks): a lost macroblock is taken from the same
  // place of the frame before where that frame's macroblock is intact; a frame with nothing
  // readable (TAV_E_ENGINE_NOT_DV from DecodeFrame) is decoded from the nearest readable frame
  // of the kMaxFramesBack before it, with TAV_DECODE_INFO_CONCEALED | _WHOLE_FRAME and the code
  // TAV_W_ENGINE_VIDEO_CONCEALED. Format 7 only validates, as DecodeFrame. The default, for
  // engines without concealment, is DecodeFrame.
  [[nodiscard]] virtual uint32_t DecodeFrameWithHistory(
      const uint8_t* frame, ITavDvFrameHistory* history, uint8_t* dest, const uint32_t* frameSize,
      uint32_t* bufferSize, const uint32_t* pixelFormat, uint32_t* decodeInfo) {
    (void)history;
    return DecodeFrame(frame, dest, frameSize, bufferSize, pixelFormat, decodeInfo);
  }
  // How far back DecodeFrameWithHistory looks for a readable frame (a second of video).
  static constexpr uint32_t kMaxFramesBack = 30;

 protected:
  ~ITavDvEngine() = default;
};

// A new engine, or null when none can be made.
ITavDvEngine* CreateTavDvEngine();
// A new engine that decodes on the calling thread alone, for callers that run an engine a core
// of their own (read-ahead workers); null when none can be made.
ITavDvEngine* CreateSingleThreadTavDvEngine();

#endif  // TAVDV_PLATFORM_TAV_DV_ENGINE_H_
