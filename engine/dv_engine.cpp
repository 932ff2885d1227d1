// The DV engine: stream analysis, picture decoding (dv_video_decoder), audio (dv_audio) and the
// frame difference, behind ITavDvEngine.
#include "engine/dv_engine.h"

#include <new>

#include "engine/dv_compare.h"
#include "engine/dv_dif.h"
#include "engine/dv_family_audio.h"
#include "engine/dv_frame_check.h"
#include "engine/dv_picture_decoder.h"
#include "engine/dv_vaux.h"
#include "engine/dv_video_decoder.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

// The system of a frame of *frameSize bytes: the one its first DIF channel names when the size
// is that system's. The frame's own word alone never decides how many bytes are read.
// 0 and *system set; TAV_E_ENGINE_UNSUPPORTED for a size of no system the engine decodes;
// TAV_E_ENGINE_NOT_DV or TAV_E_ENGINE_SYSTEM_MISMATCH for a frame that names another system.
uint32_t SystemOfFrame(const uint8_t* frame, const uint32_t* frameSize, dvdif::System* system) {
  if (frameSize == nullptr) return TAV_E_ENGINE_UNSUPPORTED;
  const uint32_t size = *frameSize;
  if (size != kDvFrameSize525 && size != kDvFrameSize625 && size != 2 * kDvFrameSize525 &&
      size != 2 * kDvFrameSize625 && size != 4 * kDvFrameSize525 && size != 4 * kDvFrameSize625) {
    return TAV_E_ENGINE_UNSUPPORTED;
  }
  if (frame == nullptr) return TAV_E_ENGINE_NOT_DV;
  dvdif::System named = dvcheck::SystemOf(frame, size);
  if (dvdif::FrameSize(named) != size) {
    // The size's own 25 Mb/s system, for the checks to tell what is wrong with the frame.
    if (size == kDvFrameSize525 || size == kDvFrameSize625) {
      named = dvdif::Dv25(size == kDvFrameSize625);
    } else {
      return dvcheck::Supported(named.family) ? TAV_E_ENGINE_SYSTEM_MISMATCH
                                              : TAV_E_ENGINE_UNSUPPORTED;
    }
  }
  *system = named;
  return 0;
}

// The system of an is625 argument, held to what the engine decodes.
dvdif::System SystemOfWord(uint32_t word) {
  const dvdif::System system = dvdif::SystemOfWord(word);
  return dvcheck::Supported(system.family) ? system : dvdif::Dv25(system.is625);
}

// The system of an is625 argument to the audio calls: every system whose audio the engine
// reads, 1080-line frames among them ahead of their pictures.
dvdif::System AudioSystemOfWord(uint32_t word) {
  const dvdif::System system = dvdif::SystemOfWord(word);
  return dvaudio::ReadsAudioOf(system.family) ? system : dvdif::Dv25(system.is625);
}

// 720-line frames are progressive pictures at twice the frame rate.
uint32_t FrameRateNum(dvdif::System s) {
  const uint32_t num = s.is625 ? 25u : 30000u;
  return s.family == dvdif::Family::kHd720 ? 2 * num : num;
}
uint32_t FrameRateDen(dvdif::System s) { return s.is625 ? 1u : 1001u; }

class CTavDvEngine final : public ITavDvEngine {
 public:
  explicit CTavDvEngine(int decodeThreads) : video_(decodeThreads) {}

  uint32_t GetStreamParam(const uint8_t* frame, TAV_DV_STREAM_PARAM* param) override {
    if (frame == nullptr || param == nullptr) return TAV_E_ENGINE_NOT_DV;
    const dvdif::System system = dvcheck::SystemOf(frame, kDvMaxFrameSize);
    if (!dvcheck::Supported(system.family)) {
      // Its first channel must still look like DV to be called a kind of DV.
      const uint32_t checked = dvcheck::CheckFrame(frame, dvdif::Dv25(system.is625), nullptr);
      return checked == TAV_E_ENGINE_NOT_DV ? checked : TAV_E_ENGINE_UNSUPPORTED;
    }
    // Every DIF channel of the system must be there: a 25 Mb/s frame that says 50 Mb/s in its
    // pack is not taken for twice its size.
    const uint32_t checked = dvcheck::CheckFrame(frame, system, nullptr);
    if (checked == TAV_E_ENGINE_NOT_DV && dvdif::Channels(system) > 1 &&
        dvcheck::LooksLikeDv(dvcheck::ReadLayout(frame, system.is625))) {
      return TAV_E_ENGINE_UNSUPPORTED;  // a DV channel whose others are missing
    }
    if (checked != 0) return checked;
    const bool is625 = system.is625;
    *param = TAV_DV_STREAM_PARAM{};
    param->videoAttr1 = AspectOf(frame, system);
    param->videoAttr2 = dvvaux::Chroma(frame, is625);
    param->frameRateNum = FrameRateNum(system);
    param->frameRateDen = FrameRateDen(system);
    param->imageHeight = dvvideo::Height(system);
    param->imageWidth = dvvideo::Width(system);
    param->is625 = dvdif::WordOf(system);
    param->frameSize = dvdif::FrameSize(system);
    dvaudio::DescribeStreams(frame, system, param);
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
    if (format != TAV_PIXEL_RAW_DV && dvvideo::PictureSize(format, dvdif::kSystem525) == 0) {
      return TAV_E_ENGINE_PIXEL_FORMAT;
    }
    dvdif::System system{};
    const uint32_t sized = SystemOfFrame(frame, frameSize, &system);
    if (sized != 0) return sized;
    dvcheck::LayoutReport layout;
    const uint32_t checked = dvcheck::CheckFrameToDecode(frame, system, &layout);
    if (checked == TAV_E_ENGINE_NOT_DV && format != TAV_PIXEL_RAW_DV && history != nullptr) {
      return DecodeEarlierFrame(history, system, format, dest, bufferSize, decodeInfo);
    }
    if (checked != 0) return checked;
    uint32_t info = FrameInfo(frame, system);
    if (layout.badVideo != 0) info |= TAV_DECODE_INFO_CONCEALED;
    if (format == TAV_PIXEL_RAW_DV) {
      if (decodeInfo != nullptr) *decodeInfo = info;
      return 0;
    }
    const uint32_t needed = dvvideo::PictureSize(format, system);
    if (dest == nullptr || bufferSize == nullptr || *bufferSize < needed) {
      return TAV_E_ENGINE_BUFFER;
    }
    bool concealed = false;
    dvvideo::ConcealCounts counts;
    const uint32_t decoded = video_.Decode(frame, system, SamplingOf(frame, system, history),
                                           format, dest, history, &concealed, &counts);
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
    return dvaudio::SampleCount(frame, AudioSystemOfWord(is625), streamIndex, count);
  }

  uint32_t GetAudioSamples(const uint8_t* frame, uint8_t* dest, uint32_t* count, uint32_t is625,
                           uint32_t streamIndex, uint32_t channels, uint32_t) override {
    if (frame == nullptr || dest == nullptr || count == nullptr) return TAV_E_ENGINE_NO_AUDIO;
    return dvaudio::Samples(frame, AudioSystemOfWord(is625), streamIndex, channels, dest, count);
  }

  uint32_t QueryFrame(const uint8_t* frame, uint32_t a, uint32_t, uint32_t is625) override {
    if (frame == nullptr) return TAV_E_ENGINE_NOT_DV;
    const dvdif::System system = SystemOfWord(is625);
    const uint32_t checked = dvcheck::CheckFrame(frame, system, nullptr);
    if (checked != 0 || a == 0) return checked;
    bool concealed = false;
    return video_.DecodeOnly(frame, system, &concealed);
  }

  uint32_t CompareFrames(uint32_t is625, const uint8_t* earlier, const uint8_t* later,
                         uint32_t* difference) override {
    if (difference == nullptr) return TAV_E_ENGINE_NOT_DV;
    if (earlier == nullptr || later == nullptr) {
      *difference = 0;
      return TAV_E_ENGINE_NOT_DV;
    }
    if (!comparer_.Difference(SystemOfWord(is625), earlier, later, difference)) {
      *difference = 0;
      return TAV_E_MEMORY;
    }
    return 0;
  }

  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~CTavDvEngine() = default;

  // 100 Mb/s pictures are 16:9 whatever their packs say.
  static uint32_t AspectOf(const uint8_t* frame, dvdif::System system) {
    if (system.family == dvdif::Family::kHd1080 || system.family == dvdif::Family::kHd720) {
      return TAV_VIDEO_ASPECT_16_9;
    }
    return dvvaux::Aspect(frame, system.is625);
  }

  static uint32_t FrameInfo(const uint8_t* frame, dvdif::System system) {
    uint32_t info = 0;
    if (AspectOf(frame, system) == TAV_VIDEO_ASPECT_16_9) info |= TAV_DECODE_INFO_WIDE;
    if (dvvaux::FindPack(frame, system.is625, dvvaux::kSourceControlPack) == nullptr) {
      info |= TAV_DECODE_INFO_NO_VAUX;
    }
    return info;
  }

  // The frame's chroma sampling from its headers; when all of them are damaged, from the
  // nearest frame before with an intact one (4:2:0, the consumer format, without any).
  static dvvideo::DvChroma SamplingOf(const uint8_t* frame, dvdif::System system,
                                      ITavDvFrameHistory* history) {
    dvvideo::DvChroma chroma = dvvideo::DvChroma::k420;
    if (dvvideo::HeaderChroma(frame, system, &chroma) || history == nullptr) return chroma;
    for (uint32_t back = 1; back <= kMaxFramesBack; ++back) {
      const uint8_t* earlier = history->EarlierFrame(back);
      if (earlier == nullptr) break;
      if (dvvideo::HeaderChroma(earlier, system, &chroma)) return chroma;
    }
    return dvvideo::DvChroma::k420;
  }

  // A frame with nothing readable: the picture of the nearest readable frame before it, its own
  // damage concealed from its neighbours alone (a request reads a bounded number of frames).
  uint32_t DecodeEarlierFrame(ITavDvFrameHistory* history, dvdif::System system, uint32_t format,
                              uint8_t* dest, uint32_t* bufferSize, uint32_t* decodeInfo) {
    const uint32_t needed = dvvideo::PictureSize(format, system);
    if (dest == nullptr || bufferSize == nullptr || *bufferSize < needed) {
      return TAV_E_ENGINE_BUFFER;
    }
    for (uint32_t back = 1; back <= kMaxFramesBack; ++back) {
      const uint8_t* earlier = history->EarlierFrame(back);
      if (earlier == nullptr) break;
      if (dvcheck::CheckFrameToDecode(earlier, system, nullptr) != 0) continue;
      bool concealed = false;
      dvvideo::ConcealCounts counts;
      const uint32_t decoded = video_.Decode(earlier, system, SamplingOf(earlier, system, nullptr),
                                             format, dest, nullptr, &concealed, &counts);
      if (decoded != 0) return decoded;
      *bufferSize = needed;
      if (decodeInfo != nullptr) {
        *decodeInfo = FrameInfo(earlier, system) | TAV_DECODE_INFO_CONCEALED |
                      TAV_DECODE_INFO_WHOLE_FRAME |
                      (dvvideo::MacroblockCount(system) << TAV_DECODE_INFO_LOST_SHIFT);
      }
      return TAV_W_ENGINE_VIDEO_CONCEALED;
    }
    return TAV_E_ENGINE_NOT_DV;
  }

  dvvideo::CDvVideoDecoder video_;     // DecodeFrame and QueryFrame only (the host's thread)
  dvcompare::FrameComparer comparer_;  // CompareFrames (the scan's thread)
};

}  // namespace

ITavDvEngine* CreateTavDvEngineWithThreads(int decodeThreads) {
  return new (std::nothrow) CTavDvEngine(decodeThreads);
}

ITavDvEngine* CreateTavDvEngine() { return CreateTavDvEngineWithThreads(0); }

ITavDvEngine* CreateSingleThreadTavDvEngine() { return CreateTavDvEngineWithThreads(1); }
