// Decoding ahead of a host that walks frames in order. A decoder opened with the sequential
// hint starts it when three requests in a row ask for consecutive frames (native or film
// frames) in the same pixel format into buffers of the same size; from then on workers decode
// the frames after the last request, and a request that finds its frame decoded gets a copy.
// A request out of the run drops what was decoded ahead; the workers wait for the next run.
//
// Each worker owns a frame reader of its own (video/read_ahead_worker.h): a single-threaded
// engine (the workers are one a core already: engines that started threads of their own would
// put several threads on each core), its own working buffers, the stream fields as the host's
// decoder had them when the read-ahead started, and the host's file object, read at absolute
// positions only. It runs the very decode path the host's thread would run (GetVideoFrame
// without read-ahead), so what a request gets from the ring is what it would have got without
// it (a frame with nothing readable, served as the one before it with
// TAV_W_ENGINE_VIDEO_CONCEALED, included). A picture whose decode failed is never served: the
// request decodes the frame again on the host's thread, and its code and buffer are the
// synchronous path's own. A file written while it is read: every request compares the file's
// stamp (size, modification and change times: one fstat) with the one the ring's pictures were
// read under, and drops them all when it differs, so the request reads the frame as it is now.
// A write that keeps the size within the file system's clock resolution of the previous change
// keeps the stamp too, and can go unseen for the pictures already decoded.
//
// Memory: the ring holds workers + 2 pictures (kMaxWorkers + 2 = 18), each as large as the
// host's buffer, and buffers of more than kMaxPictureBytes are not read ahead; pictures of at
// most kMaxExtraSlotPictureBytes get two slots more a worker, at most kMaxExtraSlots more
// (32 MiB). Each worker adds one frame buffer and, under pulldown removal, two buffers of the
// host's size. For 720x576 BGRA (1658880 bytes) with 15 workers (one a core) that is 33
// pictures, about 55 MB; for 1280x1080 BGRA (5529600 bytes), 17 pictures, about 94 MB.
#ifndef TAVDV_VIDEO_READ_AHEAD_H_
#define TAVDV_VIDEO_READ_AHEAD_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/tav_dv_engine.h"
#include "platform/tav_frame_index.h"
#include "platform/tav_memory.h"
#include "platform/tav_worker_pool.h"

class CReadAheadWorker;
class CTavFile;
class CTavRawDvDecodeImpl;

// What a request asks for besides its frame: pictures decoded for one kind serve no other.
struct VideoRequestKind {
  uint32_t pixelFormat = 0;
  uint32_t bufferSize = 0;
  bool operator==(const VideoRequestKind& other) const {
    return pixelFormat == other.pixelFormat && bufferSize == other.bufferSize;
  }
};

class CVideoReadAhead {
 public:
  static constexpr uint32_t kMaxWorkers = 16;
  // The largest picture of any kind of DV: 1080/50i (1440 x 1080) in BGRA.
  static constexpr uint32_t kMaxPictureBytes = 1440u * 1080u * 4u;
  static constexpr uint32_t kMaxExtraSlots = 16;
  static constexpr uint32_t kMaxExtraSlotPictureBytes = 2u << 20;

  // What workers need of the host's decoder, copied on the host's thread when the read-ahead
  // starts: the stream fields as the probe left them and the file object to read.
  struct Stream {
    CTavFile* file = nullptr;
    std::shared_ptr<const CTavFrameIndex> frameIndex;  // where each frame lies
    int32_t is625 = 0;
    uint32_t frameSize = 0;
    int64_t frameCount = 0;
    TAV_DV_STREAM_PARAM streamParam{};
    uint32_t frameRateMode = 0;
    uint32_t repeatPattern = 0;
    int32_t pulldownPhase = -1;
    // The cadence map of a decoder made with one (borrowed: the decoder outlives its
    // read-ahead); each worker maps film frames by a copy of it.
    const struct CTavCadencePlan* cadencePlan = nullptr;
    int64_t lastFrame = -1;  // the last frame (film frame) whose source frames are in the file
  };

  // Starts the workers on the decoder's stream as it is now. Null when no worker can run: a
  // process on one core, or no memory or thread for them.
  static std::unique_ptr<CVideoReadAhead> Start(const CTavRawDvDecodeImpl& decoder);
  // Stops the workers (each finishes the frame it is decoding) and frees the ring.
  ~CVideoReadAhead();
  CVideoReadAhead(const CVideoReadAhead&) = delete;
  CVideoReadAhead& operator=(const CVideoReadAhead&) = delete;

  // Serves a request for frame of kind from the ring: waits while a worker decodes it, then
  // copies the picture into buffer and sets *bufferSize, *decodeInfo (when not null) and
  // *result as the synchronous path would. False when the ring cannot serve it (not asked
  // for, not started by any worker yet, or failed): the caller decodes it itself.
  bool Take(int64_t frame, const VideoRequestKind& kind, uint8_t* buffer, uint32_t* bufferSize,
            uint32_t* decodeInfo, uint32_t* result);
  // Asks for the frames from `from` on, as many as the ring holds, and drops every picture
  // of another kind or of an earlier frame.
  void Schedule(int64_t from, const VideoRequestKind& kind);
  // Drops every picture; the workers wait for the next Schedule.
  void Drop();

  struct Counts {
    uint64_t served = 0;    // requests answered from the ring
    uint32_t workers = 0;   // threads started
    uint32_t decoders = 0;  // workers whose own frame reader could be made
    uint32_t slots = 0;
  };
  Counts GetCounts();

 private:
  enum class SlotState { kFree, kPending, kDecoding, kReady, kCopying };
  struct Slot {
    SlotState state = SlotState::kFree;
    bool dropped = false;  // decoding for nobody: freed when the worker is done
    int64_t frame = -1;
    VideoRequestKind kind;
    TavMemory picture;
    uint32_t result = 0;
    uint32_t bufferSize = 0;
    uint32_t decodeInfo = 0;
    uint32_t written = 0;  // bytes the request path wrote into the picture
  };

  CVideoReadAhead(const Stream& stream, uint32_t baseSlots, uint32_t extraSlots);
  static void RunWorker(void* context, uint32_t index);
  void Work();
  void Decode(CReadAheadWorker& worker, Slot* slot);
  Slot* NextPending();        // under mutex_
  void DropSlot(Slot* slot);  // under mutex_

  const Stream stream_;
  const uint32_t baseSlots_;  // the slots for pictures of any size
  const uint32_t slotCount_;
  const std::unique_ptr<Slot[]> slots_;
  std::mutex mutex_;
  std::condition_variable workToDo_;  // a slot became pending, or stopping
  std::condition_variable slotDone_;  // a worker finished a slot
  bool stopping_ = false;
  Counts counts_;
  TavWorkerPool pool_;
};

#endif  // TAVDV_VIDEO_READ_AHEAD_H_
