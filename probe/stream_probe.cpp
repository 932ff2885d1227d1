// GetStreamInfo: reads the first frame's worth of bytes, has the engine classify the stream,
// counts the frames, works out times and bit rates, records the audio streams, sets up the
// audio block timing and hands the host a new stream information record.
#include <cstring>
#include <memory>
#include <new>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_raw_dv_helpers.h"
#include "probe/stream_info_vector.h"
#include "video/cadence_plan.h"
#include "video/pulldown.h"

namespace {

// Read at the start of a probe: enough for a frame of any system, so that the engine sees
// every DIF channel of the first frame.
constexpr uint32_t kProbeBytes = kDvMaxFrameSize;
// The count given to a stream whose frames report none.
constexpr uint32_t kFallbackSamplesPerFrame = 1643;

// A zeroed record, or null.
template <typename Record>
Record* NewRecord() {
  auto* record = new (std::nothrow) Record;
  if (record != nullptr) std::memset(record, 0, sizeof *record);
  return record;
}

// The frame size of the probed system: the engine's, when it is one, two or four DIF channels
// of the system's; else a 25 Mb/s frame's.
uint32_t FrameSizeOf(const TAV_DV_STREAM_PARAM& param) {
  const uint32_t channel = DvSystemIs625(param.is625) ? kDvFrameSize625 : kDvFrameSize525;
  const uint32_t size = param.frameSize;
  return size == 2 * channel || size == 4 * channel ? size : channel;
}

// The steps of one probe into record; each failure returns its code.
class StreamProbe {
 public:
  StreamProbe(CTavRawDvDecodeImpl& decoder, TAV_STREAM_INFO* record)
      : d_(decoder), record_(record) {}

  uint32_t Run() {
    uint8_t* probe = nullptr;
    const uint32_t read = ReadFirstFrame(&probe);
    if (read != TAV_OK) return read;
    const uint32_t classified = d_.engine->GetStreamParam(probe, &d_.streamParam);
    if (classified != TAV_OK) {
      // Part of a frame is DV all the same: say that it is too short, not that it is no DV.
      const CTavFrameIndex* index = d_.frameIndex.get();
      return index != nullptr && index->partialFrameOnly ? TAV_E_NO_WHOLE_FRAME : classified;
    }
    const int64_t fileSize = SetStreamFields();
    SetTimes(fileSize);
    const uint32_t video = AddVideoStream();
    if (video != TAV_OK) return video;
    if (d_.streamParam.audioStreamCount > kAudioSlots) return TAV_E_AUDIO_STREAMS;
    const uint32_t audio = AddAudioStreams();
    if (audio != TAV_OK) return audio;
    return d_.SetupAudioTiming(d_.audioSourceParam.sampleRate, d_.streamParam.audioStreamCount);
  }

 private:
  // The first frame's worth of bytes, in working storage rather than on the stack so that a
  // host thread with a small stack can probe too. A short read is no error: the rest of the
  // buffer stays zero. An indexed file gives its first frame; a raw one whose frame size is
  // not known yet gives the bytes from where its first frame begins.
  uint32_t ReadFirstFrame(uint8_t** probe) {
    if (!d_.probeBuffer.Initialize(probe, kProbeBytes, 16)) return TAV_E_MEMORY;
    std::memset(*probe, 0, kProbeBytes);
    if (d_.file == nullptr) return TAV_E_READ;
    uint32_t bytesRead = 0;
    const CTavFrameIndex* index = d_.frameIndex.get();
    TavFrameSpan first;
    if (index != nullptr && !index->IsGrid() && index->Locate(0, 0, &first)) {
      const uint32_t count = first.size < kProbeBytes ? first.size : kProbeBytes;
      return d_.file->Read(*probe, count, &bytesRead, nullptr, kTavFileOriginBegin, first.offset) !=
                     0
                 ? TAV_E_READ
                 : TAV_OK;
    }
    const int64_t start = index != nullptr ? index->gridStart : 0;
    if (d_.file->Read(*probe, kProbeBytes, &bytesRead, nullptr, kTavFileOriginCurrent, start) !=
        0) {
      return TAV_E_READ;
    }
    return TAV_OK;
  }

  // The stream fields; the bytes the stream's rate is worked out from: the file's size for a
  // raw file, the DV frames' for a container.
  int64_t SetStreamFields() {
    // From here on the stream fields are rewritten; the per-frame count tables no longer match
    // them until the audio timing has been set up again, and no kept audio frame belongs to
    // the stream any more (the file may have been replaced since the last probe).
    d_.audioSlotCount = 0;
    d_.ForgetCachedAudioFrames();
    d_.is625 = static_cast<int32_t>(d_.streamParam.is625);
    const int64_t fileSize = d_.file->GetFileSize();
    d_.frameSize = FrameSizeOf(d_.streamParam);
    ReconcileRawIndex();
    const CTavFrameIndex* index = d_.frameIndex.get();
    if (index == nullptr) {
      d_.frameCount = fileSize / static_cast<int64_t>(d_.frameSize);
      return fileSize;
    }
    d_.frameCount = index->FrameCount(d_.frameSize);
    return index->container == TavContainerKind::kRawDv ? fileSize : index->dvBytes;
  }

  // A raw file whose first frame the scan sized otherwise than the engine (a source pack the
  // scan did not see) is cut into frames of the engine's size from the same start.
  void ReconcileRawIndex() {
    const CTavFrameIndex* index = d_.frameIndex.get();
    TavFrameSpan first;
    if (index == nullptr || index->kind != TavIndexKind::kRawScan ||
        !index->Locate(0, d_.frameSize, &first) || first.size == d_.frameSize) {
      return;
    }
    try {
      auto grid = std::make_shared<CTavFrameIndex>();
      grid->fileSize = index->fileSize;
      grid->gridStart = index->gridStart;
      d_.frameIndex = std::move(grid);
    } catch (const std::bad_alloc&) {
      // Kept as it is: its frames then read as of another system, each with a clear code.
    }
  }

  // The 32-bit fields stop at UINT32_MAX (a duration of 49.7 days, about 14 TiB of DV) rather
  // than wrap; the bit rate is taken over the whole duration, not the one held to 32 bits.
  void SetTimes(int64_t fileSize) {
    const TAV_DV_STREAM_PARAM& param = d_.streamParam;
    const int64_t durationMs =
        tav::DurationMs(d_.frameCount, param.frameRateNum, param.frameRateDen);
    record_->durationMs = tav::Saturated32(durationMs);
    const int64_t bytesPerSecond = fileSize / (durationMs / 1000 + 1);
    record_->bitRate =
        bytesPerSecond > INT64_MAX / 8 ? UINT32_MAX : tav::Saturated32(bytesPerSecond * 8);
  }

  // Pulldown removal applies to 60 Hz interlaced material (525/60 at 25 and 50 Mb/s, 1080/60i)
  // with a known cycle position only; once turned off here it stays off.
  void SettlePulldown() {
    const bool pulldown = d_.frameRateMode == TAV_FRAMERATE_REMOVE_PULLDOWN &&
                          d_.repeatPattern != TAV_REPEAT_PATTERN_NONE &&
                          DvSystemCarriesPulldown(d_.streamParam.is625) && d_.pulldownPhase >= 0 &&
                          d_.pulldownPhase <= 4;
    if (!pulldown) d_.frameRateMode = TAV_FRAMERATE_NATIVE;
  }

  uint32_t AddVideoStream() {
    const TAV_DV_STREAM_PARAM& param = d_.streamParam;
    std::unique_ptr<TAV_VIDEO_STREAM_INFO> video(NewRecord<TAV_VIDEO_STREAM_INFO>());
    if (video == nullptr) return TAV_E_MEMORY;
    video->id = 1;
    video->durationMs = record_->durationMs;
    video->videoAttr1 = param.videoAttr1;
    video->videoAttr2 = param.videoAttr2;
    video->bitRate = d_.frameSize * 240u;
    SettlePulldown();
    if (d_.frameRateMode == TAV_FRAMERATE_REMOVE_PULLDOWN) {
      video->frameRateNum = 24000;
      video->frameRateDen = 1001;
      // Under a cadence map: the served frames of its segments that lie in the file.
      video->frameCount = d_.cadencePlan != nullptr ? d_.cadencePlan->ServedCount(d_.frameCount)
                                                    : FilmFramesIn(d_.frameCount, d_.pulldownPhase);
    } else {
      video->frameRateNum = param.frameRateNum;
      video->frameRateDen = param.frameRateDen;
      video->frameCount = d_.frameCount;
    }
    video->is625 = DvSystemIs625(param.is625) ? 1u : 0u;
    video->imageHeight = param.imageHeight;
    video->imageWidth = param.imageWidth;
    video->reservedFlag = 0;
    if (!tavrawdv::AppendStreamRecord(&record_->videoStreams, video.get())) return TAV_E_MEMORY;
    static_cast<void>(video.release());  // the record holds it now
    return TAV_OK;
  }

  uint32_t AddAudioStreams() {
    for (uint32_t i = 0; i < d_.streamParam.audioStreamCount; ++i) {
      const TAV_DV_AUDIO_PARAM& a = d_.streamParam.audio[i];
      std::unique_ptr<TAV_AUDIO_STREAM_INFO> audio(NewRecord<TAV_AUDIO_STREAM_INFO>());
      // A stream record that cannot be had leaves the record listing fewer streams.
      if (audio == nullptr) break;
      audio->index = i;
      audio->durationMs = record_->durationMs;
      audio->channels = a.channels;
      audio->sampleRate = a.sampleRate;
      audio->audioAttr1 = a.audioAttr1;
      audio->audioAttr2 = a.audioAttr2;
      audio->totalSamples = static_cast<int64_t>(a.samplesPerFrame) * d_.frameCount;
      audio->channelLayout = a.channelLayout;
      if (!tavrawdv::AppendStreamRecord(&record_->audioStreams, audio.get())) return TAV_E_MEMORY;
      static_cast<void>(audio.release());  // the record holds it now
      DescribeAudioStream(i, a);
    }
    return TAV_OK;
  }

  void DescribeAudioStream(uint32_t i, const TAV_DV_AUDIO_PARAM& a) {
    d_.audioSourceParam.channels = a.channels;
    d_.audioSourceParam.channelLayout = a.channelLayout;
    d_.audioSourceParam.sampleRate = a.sampleRate;
    d_.audioSourceParam.bitsPerSample = 16;
    CDvAudioStream& stream = d_.audio[i];
    stream.audioChannels = a.channels;
    stream.audioSampleRate = a.sampleRate;
    stream.audioSamplesPerFrame = a.samplesPerFrame;
    stream.audioBytesPerSample = a.channels * 2u;
    stream.defaultSamplesPerFrame = a.samplesPerFrame;
  }

  CTavRawDvDecodeImpl& d_;
  TAV_STREAM_INFO* const record_;
};

}  // namespace

uint32_t CTavRawDvDecodeImpl::GetStreamInfo(TAV_STREAM_INFO** info) {
  if (info == nullptr) return TAV_E_INVALID_ARGUMENT;
  *info = nullptr;
  StopReadAhead();  // its workers hold the stream fields the probe is about to rewrite
  ForgetRecordedAudio();
  // A record under construction is freed as the host would free it, with what it holds so far.
  tav::StreamInfoPtr record(NewRecord<TAV_STREAM_INFO>(), tav::StreamInfoDeleter{this});
  if (record == nullptr) return TAV_E_MEMORY;

  const uint32_t result = StreamProbe(*this, record.get()).Run();
  // Whatever the probe's result, every stream without a nominal count gets one.
  for (CDvAudioStream& stream : audio) {
    if (stream.audioSamplesPerFrame == 0) stream.audioSamplesPerFrame = kFallbackSamplesPerFrame;
  }
  if (result != TAV_OK) return result;
  *info = record.release();
  return TAV_OK;
}
