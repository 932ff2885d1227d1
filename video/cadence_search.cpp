// The exported cadence searches: a decoder of their own on the file, every frame of the range
// decoded to luma and measured, then the vote of the cycles.
#include <algorithm>
#include <new>
#include <vector>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_cadence.h"
#include "platform/tav_thread.h"
#include "platform/tav_worker_pool.h"
#include "video/cadence_detect.h"

namespace {

// The engine's codes (the frame is damaged or not DV; a read failure is not among them) share
// the top byte of TAV_E_ENGINE_NOT_DV, the first of them.
constexpr uint32_t kCodeFamilyMask = 0xFF000000u;
constexpr uint32_t kEngineCodeFamily = TAV_E_ENGINE_NOT_DV & kCodeFamilyMask;
static_assert((TAV_E_ENGINE_SYSTEM_MISMATCH & kCodeFamilyMask) == kEngineCodeFamily,
              "the engine's codes share one top byte");
bool IsEngineCode(uint32_t result) { return (result & kCodeFamilyMask) == kEngineCodeFamily; }

// A decoder of the search's own, serving the file's frames as they are.
class SearchDecoder {
 public:
  SearchDecoder() = default;
  SearchDecoder(const SearchDecoder&) = delete;
  SearchDecoder& operator=(const SearchDecoder&) = delete;
  ~SearchDecoder() {
    if (impl_ != nullptr) impl_->Release();
  }

  uint32_t Open(const wchar_t* path) {
    impl_ = new (std::nothrow) CTavRawDvDecodeImpl();
    if (impl_ == nullptr) return TAV_E_MEMORY;
    const TAV_OPEN_MODE mode = {};
    uint32_t result = impl_->Open(path, mode, TAV_FRAMERATE_NATIVE, -1);
    if (result != TAV_OK) return result;
    TAV_STREAM_INFO* info = nullptr;
    result = impl_->GetStreamInfo(&info);
    if (result != TAV_OK) return result;
    video_ = *info->videoStreams[0];
    impl_->ReleaseStreamInfo(info);
    system_ = impl_->streamParam.is625;
    return TAV_OK;
  }

  int64_t Frames() const { return video_.frameCount; }
  // 50 Hz and progressive material carries no 2:3 pulldown.
  bool CarriesPulldown() const { return DvSystemCarriesPulldown(system_); }

  // Measures frames first to last (inclusive).
  uint32_t Measure(int64_t first, int64_t last, std::vector<CadenceMeasure>* measures) {
    const uint32_t width = video_.imageWidth;
    const uint32_t height = video_.imageHeight;
    const uint32_t bytes = width * height * 3 / 2;
    std::vector<uint8_t> picture(bytes);
    CadenceMeter meter(width, height, DvSystemTopFieldFirst(system_));
    for (int64_t n = first; n <= last; ++n) {
      uint32_t size = bytes;
      uint32_t format = TAV_PIXEL_I420;
      const uint32_t result = impl_->DecodeOneFrame(n, picture.data(), &size, &format, nullptr);
      if (IsEngineCode(result) || result == TAV_W_ENGINE_VIDEO_CONCEALED) {
        meter.AddStandIn();  // a damaged frame says nothing about the cadence
      } else if (result != TAV_OK) {
        return result;
      } else {
        meter.Add(picture.data());  // the luma plane comes first
      }
    }
    *measures = meter.Measures();
    return TAV_OK;
  }

 private:
  CTavRawDvDecodeImpl* impl_ = nullptr;
  TAV_VIDEO_STREAM_INFO video_ = {};
  uint32_t system_ = 0;  // the engine's system word
};

// A cycle and the frame after it.
constexpr int64_t kMinFrames = 6;
// Long ranges are measured in parts on threads of their own, each part with a decoder of its
// own: at most this many, of at least so many frames.
constexpr unsigned kMaxParts = 8;
constexpr int64_t kMinPartFrames = 300;

// One part of a range: frames first to last, measured with the frame after last (when the
// range goes on) so that the measure of last is complete.
struct MeasurePart {
  const wchar_t* path;
  int64_t first;
  int64_t last;
  int64_t rangeLast;
  std::vector<CadenceMeasure> measures;
  uint32_t result = TAV_OK;
};

uint32_t MeasurePartOn(MeasurePart* part) {
  try {
    SearchDecoder decoder;
    part->result = decoder.Open(part->path);
    if (part->result != TAV_OK) return part->result;
    const int64_t end = std::min(part->last + 1, part->rangeLast);
    part->result = decoder.Measure(part->first, end, &part->measures);
    if (part->result == TAV_OK && end > part->last) part->measures.pop_back();
  } catch (const std::bad_alloc&) {
    part->result = TAV_E_MEMORY;
  }
  return part->result;
}

uint32_t MeasurePartThread(void* argument) {
  return MeasurePartOn(static_cast<MeasurePart*>(argument));
}

// Measures frames first to last of the file at path, in parts on threads when the range is
// long. Throws std::bad_alloc.
uint32_t MeasureRange(const wchar_t* path, int64_t first, int64_t last,
                      std::vector<CadenceMeasure>* measures) {
  const int64_t frames = last - first + 1;
  const uint32_t cores = std::max(1u, TavAvailableCores());
  const int64_t count = std::max<int64_t>(
      1, std::min<int64_t>({static_cast<int64_t>(std::min<uint32_t>(cores, kMaxParts)),
                            frames / kMinPartFrames}));
  std::vector<MeasurePart> parts;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t from = first + frames * i / count;
    const int64_t to = first + frames * (i + 1) / count - 1;
    parts.push_back({path, from, to, last, {}, TAV_OK});
  }
  // The first part runs here; a part whose thread cannot be had runs here too.
  std::vector<TavThreadHandle> threads(parts.size(), nullptr);
  for (size_t i = 1; i < parts.size(); ++i) {
    threads[i] = TavCreateThread(MeasurePartThread, &parts[i], false);
  }
  MeasurePartOn(&parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (threads[i] == nullptr) {
      MeasurePartOn(&parts[i]);
    } else {
      TavWaitForThread(threads[i]);
      TavCloseThreadHandle(threads[i]);
    }
  }
  measures->clear();
  measures->reserve(static_cast<size_t>(frames));
  for (const MeasurePart& part : parts) {
    if (part.result != TAV_OK) return part.result;
    measures->insert(measures->end(), part.measures.begin(), part.measures.end());
  }
  return TAV_OK;
}

}  // namespace

TAV_RAWDV_API uint32_t TavDetectPulldownCadence(const wchar_t* path, int64_t firstFrame,
                                                int64_t lastFrame, TAV_CADENCE* cadence) {
  if (path == nullptr || cadence == nullptr || firstFrame < 0 || lastFrame < -1) {
    return TAV_E_INVALID_ARGUMENT;
  }
  try {
    SearchDecoder decoder;
    uint32_t result = decoder.Open(path);
    if (result != TAV_OK) return result;
    if (lastFrame == -1) lastFrame = decoder.Frames() - 1;
    if (lastFrame >= decoder.Frames() || lastFrame - firstFrame + 1 < kMinFrames) {
      return TAV_E_INVALID_ARGUMENT;
    }
    TAV_CADENCE found = {};
    found.phase = found.filePhase = TAV_CADENCE_NONE;
    found.confidence = 1.0f;  // sure: the system carries no 2:3 pulldown
    if (decoder.CarriesPulldown()) {
      std::vector<CadenceMeasure> measures;
      result = MeasureRange(path, firstFrame, lastFrame, &measures);
      if (result != TAV_OK) return result;
      found = CadenceOfRange(measures, firstFrame);
    }
    *cadence = found;
  } catch (const std::bad_alloc&) {
    return TAV_E_MEMORY;
  }
  return TAV_OK;
}

TAV_RAWDV_API uint32_t TavFindCadenceSegments(const wchar_t* path, TAV_CADENCE_MAP** map) {
  if (map == nullptr) return TAV_E_INVALID_ARGUMENT;
  *map = nullptr;
  if (path == nullptr) return TAV_E_INVALID_ARGUMENT;
  try {
    SearchDecoder decoder;
    uint32_t result = decoder.Open(path);
    if (result != TAV_OK) return result;
    const int64_t frames = decoder.Frames();
    if (frames <= 0) return TAV_E_INVALID_ARGUMENT;
    std::vector<TAV_CADENCE_SEGMENT> found;
    if (!decoder.CarriesPulldown()) {
      found.push_back({0, frames - 1, TAV_CADENCE_NONE, 1.0f});
    } else if (frames < kMinFrames) {
      found.push_back({0, frames - 1, TAV_CADENCE_NONE, 0.0f});  // too short to tell
    } else {
      std::vector<CadenceMeasure> measures;
      result = MeasureRange(path, 0, frames - 1, &measures);
      if (result != TAV_OK) return result;
      found = CadenceSegments(measures, 0);
    }
    auto* made = new (std::nothrow) TAV_CADENCE_MAP();
    if (made == nullptr) return TAV_E_MEMORY;
    made->segments = new (std::nothrow) TAV_CADENCE_SEGMENT[found.size()];
    if (made->segments == nullptr) {
      delete made;
      return TAV_E_MEMORY;
    }
    made->count = static_cast<uint32_t>(found.size());
    for (size_t i = 0; i < found.size(); ++i) made->segments[i] = found[i];
    *map = made;
  } catch (const std::bad_alloc&) {
    return TAV_E_MEMORY;
  }
  return TAV_OK;
}

TAV_RAWDV_API void TavReleaseCadenceMap(TAV_CADENCE_MAP* map) {
  if (map == nullptr) return;
  delete[] map->segments;
  delete map;
}
