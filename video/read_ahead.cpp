// The read-ahead ring and its workers (see read_ahead.h).
#include "video/read_ahead.h"

#include <new>

#include "decoder/tav_raw_dv_decode_impl.h"
#include "video/cadence_plan.h"
#include "video/read_ahead_worker.h"

namespace {

// One worker a core: the host's thread mostly waits for pictures and copies them (a tenth of
// a decode), so a worker fewer leaves a core idle (on two cores, read-ahead would gain
// nothing). A lone core has nothing to run workers on.
uint32_t WorkerCountFor(uint32_t cores) {
  if (cores <= 1) return 0;
  return cores < CVideoReadAhead::kMaxWorkers ? cores : CVideoReadAhead::kMaxWorkers;
}

// Pictures waiting for the host, beyond one a worker: workers finish in bursts and the host
// copies at its own pace, and a ring of workers + 2 had workers idle for a free slot (read-ahead
// of 525/60 BGRA on 15 cores gained a fifth from them, on 8 cores a seventh). Two a worker, as
// many as that helped, up to kMaxExtraSlots.
uint32_t ExtraSlotsFor(uint32_t workers) {
  return 2 * workers < CVideoReadAhead::kMaxExtraSlots ? 2 * workers
                                                       : CVideoReadAhead::kMaxExtraSlots;
}

// The last film frame whose source frames all lie in a file of frameCount frames.
int64_t LastFilmFrame(const CTavRawDvDecodeImpl& decoder) {
  if (decoder.cadencePlan != nullptr) {
    return decoder.cadencePlan->ServedCount(decoder.frameCount) - 1;
  }
  // Four film frames per five source frames, plus at most two for the phase at either end.
  int64_t film = decoder.frameCount / 5 * 4 + 4;
  for (; film >= 0; --film) {
    int64_t first = -1;
    int64_t second = -1;
    decoder.MapPulldownFrame(film, &first, &second);
    if (first >= 0 && second < decoder.frameCount) return film;
  }
  return -1;
}

}  // namespace

std::unique_ptr<CVideoReadAhead> CVideoReadAhead::Start(const CTavRawDvDecodeImpl& decoder) {
  const uint32_t workers = WorkerCountFor(TavAvailableCores());
  if (workers == 0 || decoder.file == nullptr || decoder.frameSize == 0) return nullptr;

  Stream stream;
  stream.file = decoder.file;
  stream.frameIndex = decoder.frameIndex;
  stream.is625 = decoder.is625;
  stream.frameSize = decoder.frameSize;
  stream.frameCount = decoder.frameCount;
  stream.streamParam = decoder.streamParam;
  stream.frameRateMode = decoder.frameRateMode;
  stream.repeatPattern = decoder.repeatPattern;
  stream.pulldownPhase = decoder.pulldownPhase;
  stream.cadencePlan = decoder.cadencePlan.get();
  stream.lastFrame = decoder.frameRateMode == TAV_FRAMERATE_REMOVE_PULLDOWN
                         ? LastFilmFrame(decoder)
                         : decoder.frameCount - 1;

  std::unique_ptr<CVideoReadAhead> readAhead(
      new (std::nothrow) CVideoReadAhead(stream, workers + 2, ExtraSlotsFor(workers)));
  if (readAhead == nullptr || readAhead->slots_ == nullptr) return nullptr;
  const uint32_t started = readAhead->pool_.Start(workers, RunWorker, readAhead.get());
  {
    std::lock_guard<std::mutex> lock(readAhead->mutex_);
    readAhead->counts_.workers = started;
  }
  if (started == 0) return nullptr;
  return readAhead;
}

CVideoReadAhead::CVideoReadAhead(const Stream& stream, uint32_t baseSlots, uint32_t extraSlots)
    : stream_(stream),
      baseSlots_(baseSlots),
      slotCount_(baseSlots + extraSlots),
      slots_(new (std::nothrow) Slot[baseSlots + extraSlots]()) {
  counts_.slots = slots_ != nullptr ? slotCount_ : 0;
}

CVideoReadAhead::~CVideoReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workToDo_.notify_all();
  pool_.Join();
}

void CVideoReadAhead::RunWorker(void* context, uint32_t) {
  static_cast<CVideoReadAhead*>(context)->Work();
}

void CVideoReadAhead::Work() {
  // Made on the worker's own thread, so that the host's request does not wait for engines.
  const std::unique_ptr<CReadAheadWorker> worker = CReadAheadWorker::Make(stream_);
  std::unique_lock<std::mutex> lock(mutex_);
  // Without a decoder the worker leaves its share to the others and to the host's thread,
  // which decodes every frame that no worker has started.
  if (worker == nullptr) return;
  ++counts_.decoders;
  for (;;) {
    Slot* slot = nullptr;
    workToDo_.wait(lock, [&] { return stopping_ || (slot = NextPending()) != nullptr; });
    if (stopping_) break;
    slot->state = SlotState::kDecoding;
    lock.unlock();
    Decode(*worker, slot);
    lock.lock();
    if (slot->dropped) {
      slot->dropped = false;
      slot->state = SlotState::kFree;
    } else {
      slot->state = SlotState::kReady;
    }
    slotDone_.notify_all();
  }
}

// Outside the lock: the slot is the worker's alone while it decodes.
void CVideoReadAhead::Decode(CReadAheadWorker& worker, Slot* slot) {
  uint8_t* picture = nullptr;
  if (!slot->picture.Initialize(&picture, slot->kind.bufferSize, 16)) {
    slot->result = TAV_E_MEMORY;
    return;
  }
  uint32_t bufferSize = slot->kind.bufferSize;
  uint32_t pixelFormat = slot->kind.pixelFormat;
  uint32_t decodeInfo = 0;
  slot->result =
      worker.DecodeVideoFrame(slot->frame, picture, &bufferSize, &pixelFormat, &decodeInfo);
  slot->bufferSize = bufferSize;
  slot->decodeInfo = decodeInfo;
  // A raw frame is copied whole and leaves *bufferSize alone; a picture is as long as the
  // engine says it wrote (a woven one replaces the first source frame's picture in place).
  const uint32_t written = pixelFormat == TAV_PIXEL_RAW_DV ? stream_.frameSize : bufferSize;
  slot->written = written < slot->kind.bufferSize ? written : slot->kind.bufferSize;
}

CVideoReadAhead::Slot* CVideoReadAhead::NextPending() {
  Slot* next = nullptr;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    Slot& slot = slots_[i];
    if (slot.state == SlotState::kPending && (next == nullptr || slot.frame < next->frame)) {
      next = &slot;
    }
  }
  return next;
}

void CVideoReadAhead::DropSlot(Slot* slot) {
  switch (slot->state) {
    case SlotState::kPending:
    case SlotState::kReady:
      slot->state = SlotState::kFree;
      break;
    case SlotState::kDecoding:
      slot->dropped = true;
      break;
    case SlotState::kFree:
    case SlotState::kCopying:
      break;
  }
}

bool CVideoReadAhead::Take(int64_t frame, const VideoRequestKind& kind, uint8_t* buffer,
                           uint32_t* bufferSize, uint32_t* decodeInfo, uint32_t* result) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot* slot = nullptr;
  for (uint32_t i = 0; i < slotCount_ && slot == nullptr; ++i) {
    Slot& candidate = slots_[i];
    if (candidate.state != SlotState::kFree && !candidate.dropped && candidate.frame == frame &&
        candidate.kind == kind) {
      slot = &candidate;
    }
  }
  if (slot == nullptr) return false;
  if (slot->state == SlotState::kPending) {
    // No worker has got to it: the host's thread is as quick as any.
    slot->state = SlotState::kFree;
    return false;
  }
  slotDone_.wait(lock, [slot] { return slot->state != SlotState::kDecoding; });
  // A frame served as the one before it is a picture like any: only failures are decoded again.
  if (slot->result != TAV_OK && slot->result != TAV_W_ENGINE_VIDEO_CONCEALED) {
    slot->state = SlotState::kFree;
    return false;
  }
  slot->state = SlotState::kCopying;
  lock.unlock();
  TavMemory::Copy(buffer, kind.bufferSize, slot->picture.GetBuffer(), slot->written);
  *bufferSize = slot->bufferSize;
  if (decodeInfo != nullptr) *decodeInfo = slot->decodeInfo;
  *result = slot->result;
  lock.lock();
  slot->state = SlotState::kFree;
  ++counts_.served;
  return true;
}

void CVideoReadAhead::Schedule(int64_t from, const VideoRequestKind& kind) {
  uint32_t added = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // As many frames as the ring holds for pictures of this size, none past the stream's last
    // (compared without forming a sum beyond 64 bits).
    const uint32_t usable = kind.bufferSize <= kMaxExtraSlotPictureBytes ? slotCount_ : baseSlots_;
    const int64_t room = static_cast<int64_t>(usable) - 1;
    const int64_t last = from < stream_.lastFrame - room ? from + room : stream_.lastFrame;
    bool wanted[kMaxWorkers + 2 + kMaxExtraSlots] = {};
    for (uint32_t i = 0; i < slotCount_; ++i) {
      Slot& slot = slots_[i];
      if (slot.state == SlotState::kFree || slot.dropped) continue;
      if (slot.frame < from || slot.frame > last || !(slot.kind == kind)) {
        DropSlot(&slot);
      } else {
        wanted[slot.frame - from] = true;
      }
    }
    uint32_t freeSlot = 0;
    for (int64_t frame = from; frame <= last; ++frame) {
      if (wanted[frame - from]) continue;
      while (freeSlot < usable && slots_[freeSlot].state != SlotState::kFree) ++freeSlot;
      if (freeSlot == usable) break;
      Slot& slot = slots_[freeSlot];
      slot.state = SlotState::kPending;
      slot.frame = frame;
      slot.kind = kind;
      ++added;
    }
  }
  // One worker a new slot: waking them all for one frame would have the rest contend for the
  // lock only to wait again.
  for (uint32_t i = 0; i < added; ++i) workToDo_.notify_one();
}

void CVideoReadAhead::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (uint32_t i = 0; i < slotCount_; ++i) DropSlot(&slots_[i]);
}

CVideoReadAhead::Counts CVideoReadAhead::GetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}
