// The tape read: raw frames copied and their packs and block statuses read, the bound of the
// work being the copy and the look at every block, which spreads over cores.
#include "tape/tape_read.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "interface/tav_frame_source.h"
#include "platform/tav_dv_metadata.h"
#include "platform/tav_worker_pool.h"

namespace tavtape {

namespace {

// Ranges of at least this many frames are read in parts, at most this many at once.
constexpr int64_t kParallelFrames = 1024;
constexpr uint32_t kMaxReaders = 4;
constexpr int64_t kProgressEvery = 256;

// A decoder of the read's own on the file, probed so that it reads whole frames.
class PartDecoder {
 public:
  PartDecoder() = default;
  PartDecoder(const PartDecoder&) = delete;
  PartDecoder& operator=(const PartDecoder&) = delete;
  ~PartDecoder() {
    if (impl_ != nullptr) impl_->Release();
  }
  bool Open(const std::wstring& path) {
    impl_ = new (std::nothrow) CTavRawDvDecodeImpl();
    if (impl_ == nullptr) return false;
    const TAV_OPEN_MODE mode = {};
    if (impl_->Open(path.c_str(), mode, TAV_FRAMERATE_NATIVE, -1) != TAV_OK) return false;
    TAV_STREAM_INFO* info = nullptr;
    if (impl_->GetStreamInfo(&info) != TAV_OK) return false;
    impl_->ReleaseStreamInfo(info);
    return true;
  }
  CTavRawDvDecode* Get() const { return impl_; }

 private:
  CTavRawDvDecodeImpl* impl_ = nullptr;
};

struct Part {
  CTavRawDvDecode* decoder;
  int64_t first;
  int64_t last;
  tavdv_tape_frame* out;
};

struct Shared {
  uint32_t frameSize;
  std::vector<Part> parts;
  std::atomic<int64_t> done{0};
  std::atomic<int> stop{0};
  std::atomic<int> memoryFailed{0};
  std::atomic<uint32_t> partsEnded{0};
  int64_t reported = 0;  // by the calling thread only
};

// On the calling thread: progress once every so many frames read by all parts.
void Report(Shared* shared, StopAsked stop, void* context, int64_t total) {
  if (stop == nullptr) return;
  const int64_t done = shared->done.load(std::memory_order_relaxed);
  if (done - shared->reported < kProgressEvery) return;
  shared->reported = done;
  if (stop(context, static_cast<uint32_t>(done * TAVDV_PROGRESS_FULL / total))) {
    shared->stop.store(1);
  }
}

void ReadPart(Shared* shared, const Part& part, bool reportProgress, StopAsked stop, void* context,
              int64_t total) {
  // Each frame at its own size: a file may change system part-way.
  std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[TAV_SOURCE_LARGEST_FRAME]);
  if (frame == nullptr) {
    shared->memoryFailed.store(1);
    shared->stop.store(1);
    return;
  }
  for (int64_t n = part.first; n <= part.last && shared->stop.load() == 0; ++n) {
    tavdv_tape_frame& f = part.out[n - part.first];
    f.frame = n;
    uint32_t bytes = 0;
    f.read_result =
        TavReadSourceFrame(part.decoder, n, frame.get(), TAV_SOURCE_LARGEST_FRAME, &bytes);
    if (f.read_result == TAV_OK) {
      f.metadata_result = ReadTavDvFrameMetadata(frame.get(), bytes, &f.metadata, &f.blocks);
    }
    shared->done.fetch_add(1, std::memory_order_relaxed);
    if (reportProgress) Report(shared, stop, context, total);
  }
}

void ReadOtherPart(void* context, uint32_t index) {
  auto* shared = static_cast<Shared*>(context);
  ReadPart(shared, shared->parts[index + 1], false, nullptr, nullptr, 1);
  shared->partsEnded.fetch_add(1);
}

}  // namespace

uint32_t ReadFrames(CTavRawDvDecode* primary, const std::wstring& path, uint32_t frameSize,
                    int64_t first, int64_t last, StopAsked stop, void* context,
                    std::vector<tavdv_tape_frame>* frames) {
  const int64_t total = last - first + 1;
  frames->assign(static_cast<size_t>(total), tavdv_tape_frame());
  if (stop != nullptr && stop(context, 0)) return TAVDV_E_STOPPED;

  std::vector<std::unique_ptr<PartDecoder>> readers;
  if (total >= kParallelFrames && !path.empty()) {
    const uint32_t wanted = std::min(kMaxReaders, TavAvailableCores());
    for (uint32_t i = 1; i < wanted; ++i) {
      auto reader = std::make_unique<PartDecoder>();
      if (!reader->Open(path)) break;  // one reader fewer: the others read its share
      readers.push_back(std::move(reader));
    }
  }
  Shared shared;
  shared.frameSize = frameSize;
  const int64_t count = static_cast<int64_t>(readers.size()) + 1;
  auto from = [&](int64_t p) { return first + total * p / count; };
  for (int64_t p = 0; p < count; ++p) {
    CTavRawDvDecode* decoder = p == 0 ? primary : readers[static_cast<size_t>(p - 1)]->Get();
    shared.parts.push_back({decoder, from(p), from(p + 1) - 1, frames->data() + (from(p) - first)});
  }
  // This thread reads the first part and reports the progress; the pool the others. A part
  // whose thread could not start is read here afterwards.
  TavWorkerPool pool;
  const uint32_t started =
      count > 1 ? pool.Start(static_cast<uint32_t>(count - 1), ReadOtherPart, &shared) : 0;
  ReadPart(&shared, shared.parts[0], true, stop, context, total);
  for (uint32_t p = started + 1; p < count; ++p) {
    ReadPart(&shared, shared.parts[p], true, stop, context, total);
  }
  // The other parts may still be read: their progress, and a stop, still reach them.
  while (shared.partsEnded.load() < started) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Report(&shared, stop, context, total);
  }
  pool.Join();
  if (shared.memoryFailed.load() != 0) return TAVDV_E_MEMORY;
  if (shared.stop.load() != 0) return TAVDV_E_STOPPED;
  if (stop != nullptr) static_cast<void>(stop(context, TAVDV_PROGRESS_FULL));  // all read
  return TAVDV_OK;
}

}  // namespace tavtape
