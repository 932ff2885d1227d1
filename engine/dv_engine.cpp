// The DV engine: stream analysis, picture decoding (dv_video_decoder), audio (dv_audio) and the
// frame difference, behind ITavDvEngine.
#include "engine/dv_engine.h"

#include <new>

#include "engine/dv_audio.h"
#include "engine/dv_compare.h"
#include "engine/dv_dif.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_vaux.h"
#if defined(TAVDV_LIBAV_VIDEO)
// The former libavcodec picture decoding, built only into the benchmarks' comparison library.
#include "engine/legacy/dv_libav_video_decoder.h"
#else
#include "engine/dv_video_decoder.h"
#endif
#include "interface/tav_raw_dv_decode.h"

namespace {

// The system a frame size names: 0 and *is625 set, or TAV_E_ENGINE_UNSUPPORTED for any other
// size (50 and 100 Mb/s frames are two or four times as long).
uint32_t SystemOfSize(const uint32_t* frameSize, bool* is625) {
  if (frameSize == nullptr) return TAV_E_ENGINE_UNSUPPORTED;
  if (*frameSize == kDvFrameSize525) {
    *is625 = false;
    return 0;
  }
  if (*frameSize == kDvFrameSize625) {
    *is625 = true;
    return 0;
  }
  return TAV_E_ENGINE_UNSUPPORTED;
}

class CTavDvEngine final : public ITavDvEngine {
 public:
  explicit CTavDvEngine(int decodeThreads) : video_(decodeThreads) {}

  uint32_t GetStreamParam(const uint8_t* frame, TAV_DV_STREAM_PARAM* param) override {
    if (frame == nullptr || param == nullptr) return TAV_E_ENGINE_NOT_DV;
    const bool is625 = dvdif::HeaderSays625(frame);
    const uint32_t checked = dvcheck::CheckFrame(frame, is625, nullptr);
    if (checked != 0) return checked;
    *param = TAV_DV_STREAM_PARAM{};
    param->videoAttr1 = dvvaux::Aspect(frame, is625);
    param->videoAttr2 = dvvaux::Chroma(frame, is625);
    param->frameRateNum = is625 ? 25u : 30000u;
    param->frameRateDen = is625 ? 1u : 1001u;
    param->imageHeight = dvvideo::Height(is625);
    param->imageWidth = dvvideo::kWidth;
    param->is625 = is625 ? 1u : 0u;
    dvaudio::DescribeStreams(frame, is625, param);
    return 0;
  }

  uint32_t DecodeFrame(const uint8_t* frame, uint8_t* dest, const uint32_t* frameSize,
                       uint32_t* bufferSize, const uint32_t* pixelFormat,
                       uint32_t* decodeInfo) override {
    return DecodeFrameWithHistory(frame, nullptr, dest, frameSize, bufferSize, pixelFormat,
                                  decodeInfo);
  }

  uint32_t DecodeFrameWithHistory(const uint8_t* frame, ITavDvFrameHistory* history, uint8_t* dest,
                                  const uint32_t* frameSize, uint32_t* bufferSize,
                                  const uint32_t* pixelFormat, uint32_t* decodeInfo) override {
    if (pixelFormat == nullptr) return TAV_E_ENGINE_PIXEL_FORMAT;
    const uint32_t format = *pixelFormat;
    if (format != TAV_PIXEL_RAW_DV && dvvideo::PictureSize(format, false) == 0) {
      return TAV_E_ENGINE_PIXEL_FORMAT;
    }
    bool is625 = false;
    const uint32_t sized = SystemOfSize(frameSize, &is625);
    if (sized != 0) return sized;
    if (frame == nullptr) return TAV_E_ENGINE_NOT_DV;
    dvcheck::LayoutReport layout;
    const uint32_t checked = dvcheck::CheckFrameToDecode(frame, is625, &layout);
    if (checked == TAV_E_ENGINE_NOT_DV && format != TAV_PIXEL_RAW_DV && history != nullptr) {
      return DecodeEarlierFrame(history, is625, format, dest, bufferSize, decodeInfo);
    }
    if (checked != 0) return checked;
    uint32_t info = FrameInfo(frame, is625);
    if (layout.badVideo != 0) info |= TAV_DECODE_INFO_CONCEALED;
    if (format == TAV_PIXEL_RAW_DV) {
      if (decodeInfo != nullptr) *decodeInfo = info;
      return 0;
    }
    const uint32_t needed = dvvideo::PictureSize(format, is625);
    if (dest == nullptr || bufferSize == nullptr || *bufferSize < needed) {
      return TAV_E_ENGINE_BUFFER;
    }
    bool concealed = false;
    dvvideo::ConcealCounts counts;
    const uint32_t decoded = video_.Decode(frame, is625, SamplingOf(frame, is625, history), format,
                                           dest, history, &concealed, &counts);
    if (decoded != 0) return decoded;
    if (concealed) info |= TAV_DECODE_INFO_CONCEALED;
    if (counts.fromPrevious != 0) info |= TAV_DECODE_INFO_FROM_PREVIOUS;
    info |= counts.lost << TAV_DECODE_INFO_LOST_SHIFT;
    *bufferSize = needed;
    if (decodeInfo != nullptr) *decodeInfo = info;
    return 0;
  }

  uint32_t GetAudioSampleCount(const uint8_t* frame, uint32_t* count, uint32_t is625,
                               uint32_t streamIndex, uint32_t, uint32_t) override {
    if (frame == nullptr || count == nullptr) return TAV_E_ENGINE_NO_AUDIO;
    return dvaudio::SampleCount(frame, is625 != 0, streamIndex, count);
  }

  uint32_t GetAudioSamples(const uint8_t* frame, uint8_t* dest, uint32_t* count, uint32_t is625,
                           uint32_t streamIndex, uint32_t channels, uint32_t) override {
    if (frame == nullptr || dest == nullptr || count == nullptr) return TAV_E_ENGINE_NO_AUDIO;
    return dvaudio::Samples(frame, is625 != 0, streamIndex, channels, dest, count);
  }

  uint32_t QueryFrame(const uint8_t* frame, uint32_t a, uint32_t, uint32_t is625) override {
    if (frame == nullptr) return TAV_E_ENGINE_NOT_DV;
    const uint32_t checked = dvcheck::CheckFrame(frame, is625 != 0, nullptr);
    if (checked != 0 || a == 0) return checked;
    bool concealed = false;
    return video_.DecodeOnly(frame, is625 != 0, &concealed);
  }

  uint32_t CompareFrames(uint32_t is625, const uint8_t* earlier, const uint8_t* later,
                         uint32_t* difference) override {
    if (difference == nullptr) return TAV_E_ENGINE_NOT_DV;
    if (earlier == nullptr || later == nullptr) {
      *difference = 0;
      return TAV_E_ENGINE_NOT_DV;
    }
    *difference = dvcompare::FrameDifference(is625 != 0, earlier, later);
    return 0;
  }

  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~CTavDvEngine() = default;

  static uint32_t FrameInfo(const uint8_t* frame, bool is625) {
    uint32_t info = 0;
    if (dvvaux::Aspect(frame, is625) == TAV_VIDEO_ASPECT_16_9) info |= TAV_DECODE_INFO_WIDE;
    if (dvvaux::FindPack(frame, is625, dvvaux::kSourceControlPack) == nullptr) {
      info |= TAV_DECODE_INFO_NO_VAUX;
    }
    return info;
  }

  // The frame's chroma sampling from its headers; when all of them are damaged, from the
  // nearest frame before with an intact one (4:2:0, the consumer format, without any).
  static dvvideo::DvChroma SamplingOf(const uint8_t* frame, bool is625,
                                      ITavDvFrameHistory* history) {
    dvvideo::DvChroma chroma = dvvideo::DvChroma::k420;
    if (dvvideo::HeaderChroma(frame, is625, &chroma) || history == nullptr) return chroma;
    for (uint32_t back = 1; back <= kMaxFramesBack; ++back) {
      const uint8_t* earlier = history->EarlierFrame(back);
      if (earlier == nullptr) break;
      if (dvvideo::HeaderChroma(earlier, is625, &chroma)) return chroma;
    }
    return dvvideo::DvChroma::k420;
  }

  // A frame with nothing readable: the picture of the nearest readable frame before it, its own
  // damage concealed from its neighbours alone (a request reads a bounded number of frames).
  uint32_t DecodeEarlierFrame(ITavDvFrameHistory* history, bool is625, uint32_t format,
                              uint8_t* dest, uint32_t* bufferSize, uint32_t* decodeInfo) {
    const uint32_t needed = dvvideo::PictureSize(format, is625);
    if (dest == nullptr || bufferSize == nullptr || *bufferSize < needed) {
      return TAV_E_ENGINE_BUFFER;
    }
    for (uint32_t back = 1; back <= kMaxFramesBack; ++back) {
      const uint8_t* earlier = history->EarlierFrame(back);
      if (earlier == nullptr) break;
      if (dvcheck::CheckFrameToDecode(earlier, is625, nullptr) != 0) continue;
      bool concealed = false;
      dvvideo::ConcealCounts counts;
      const uint32_t decoded = video_.Decode(earlier, is625, SamplingOf(earlier, is625, nullptr),
                                             format, dest, nullptr, &concealed, &counts);
      if (decoded != 0) return decoded;
      *bufferSize = needed;
      if (decodeInfo != nullptr) {
        *decodeInfo = FrameInfo(earlier, is625) | TAV_DECODE_INFO_CONCEALED |
                      TAV_DECODE_INFO_WHOLE_FRAME |
                      ((dvdif::Sequences(is625) * dvdif::kVideoBlocksPerSequence)
                       << TAV_DECODE_INFO_LOST_SHIFT);
      }
      return TAV_W_ENGINE_VIDEO_CONCEALED;
    }
    return TAV_E_ENGINE_NOT_DV;
  }

  dvvideo::CDvVideoDecoder video_;  // DecodeFrame and QueryFrame only (the host's thread)
};

}  // namespace

ITavDvEngine* CreateTavDvEngineWithThreads(int decodeThreads) {
  return new (std::nothrow) CTavDvEngine(decodeThreads);
}

ITavDvEngine* CreateTavDvEngine() { return CreateTavDvEngineWithThreads(0); }
