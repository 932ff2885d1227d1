// A decoder as a host holds it in the damaged-file and soak tests: created on a path, probed,
// asked for pictures, audio and a scene run, released at the end of the scope.
#ifndef TAVDV_TESTS_INTEGRATION_DECODER_SESSION_H_
#define TAVDV_TESTS_INTEGRATION_DECODER_SESSION_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "interface/tav_raw_dv_decode.h"
#include "interface/tav_raw_dv_helpers.h"
#include "tests/support/test_paths.h"

namespace session {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 64;

struct Picture {
  uint32_t code = 0;
  uint32_t info = 0;
  bool guardIntact = true;     // nothing was written past the size given to the decoder
  bool untouched = true;       // nothing was written at all
  std::vector<uint8_t> bytes;  // the picture (the size given to the decoder)
};

struct Audio {
  uint32_t code = 0;
  uint32_t bytes = 0;  // *bufferBytes on return
  bool guardIntact = true;
  std::vector<uint8_t> data;  // the first `bytes` bytes (or all the buffer, if fewer)
};

// Waits for a scene run's end notification.
class SceneSink final : public ITavSceneChangeNotify {
 public:
  uint32_t Notify(uint32_t kind, uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kind == TAV_SCENE_NOTIFY_END) {
      ended_ = true;
      status_ = value;
      cv_.notify_all();
    }
    return 0;
  }
  uint32_t NotifyError(uint32_t kind) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(kind);
    return 0;
  }
  // False when no end notification came within the limit.
  bool WaitForEnd(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [this] { return ended_; });
  }
  uint32_t status() {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  std::vector<uint32_t> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
  uint32_t status_ = 0xFFFFFFFF;
  std::vector<uint32_t> errors_;
};

class Decoder {
 public:
  explicit Decoder(const std::string& path, uint8_t openFlag = 0) {
    TAV_OPEN_MODE mode = {};
    mode.openFlag = openFlag;
    CTavRawDvDecode* created = nullptr;
    created_ = TavCreateRawDvDecode(&created, testpaths::Wide(path).c_str(), mode,
                                    TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
    dec_.reset(created);
  }

  uint32_t created() const { return created_; }
  CTavRawDvDecode* get() const { return dec_.get(); }

  // GetStreamInfo; the record is kept (and released at the end) when it succeeds.
  uint32_t Probe() {
    info_.reset();
    TAV_STREAM_INFO* record = nullptr;
    const uint32_t code = dec_->GetStreamInfo(&record);
    info_ = tav::StreamInfoPtr(record, tav::StreamInfoDeleter{dec_.get()});
    return code;
  }
  const TAV_STREAM_INFO* info() const { return info_.get(); }
  const TAV_VIDEO_STREAM_INFO& video() const { return *info_->videoStreams[0]; }
  uint32_t frameSize() const { return tav::FrameSize(video()); }

  // One frame in one format into a buffer of exactly the picture's size, followed by guard
  // bytes the decoder is not told about.
  Picture Frame(int64_t n, uint32_t format) const {
    Picture p;
    const uint32_t size = tav::PictureSize(format, video());
    std::vector<uint8_t> buffer(size + kGuardBytes, kGuardByte);
    uint32_t bufferSize = size;
    uint32_t pixelFormat = format;
    p.code = dec_->GetVideoFrame(n, buffer.data(), &bufferSize, &pixelFormat, &p.info);
    for (size_t i = size; i < buffer.size(); ++i) p.guardIntact &= buffer[i] == kGuardByte;
    for (size_t i = 0; i < size; ++i) p.untouched &= buffer[i] == kGuardByte;
    buffer.resize(size);
    p.bytes.swap(buffer);
    return p;
  }

  // GetAudio into a buffer of exactly what the request needs (frame mode: a whole frame's
  // most), followed by guard bytes.
  Audio Samples(int64_t start, uint32_t count, uint32_t channels, uint32_t stream,
                bool accurate) const {
    Audio a;
    const uint32_t size = accurate ? count * channels * 2 : tav::FrameAudioBytes(channels);
    std::vector<uint8_t> buffer(size + kGuardBytes, kGuardByte);
    a.bytes = size;
    a.code = dec_->GetAudio(start, count, buffer.data(), &a.bytes, channels, stream, accurate);
    for (size_t i = size; i < buffer.size(); ++i) a.guardIntact &= buffer[i] == kGuardByte;
    buffer.resize(a.bytes < size ? a.bytes : size);
    a.data.swap(buffer);
    return a;
  }

  // A scene run over first..last; false when it did not end within the limit.
  bool Scan(int64_t first, int64_t last, uint32_t sensitivity, uint32_t* status,
            uint32_t* startCode, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    SceneSink sink;
    *startCode = dec_->StartSceneDetect(first, last, sensitivity, &sink, 0);
    if (*startCode != 0) return true;
    const bool ended = sink.WaitForEnd(limit);
    if (!ended) {
      dec_->StopSceneDetect();
      sink.WaitForEnd(std::chrono::seconds(30));  // the sink must outlive the run
    }
    *status = sink.status();
    return ended;
  }

 private:
  tav::DecoderPtr dec_;  // declared first, destroyed last: the record goes back before
  tav::StreamInfoPtr info_;
  uint32_t created_ = 0;
};

}  // namespace session

#endif  // TAVDV_TESTS_INTEGRATION_DECODER_SESSION_H_
