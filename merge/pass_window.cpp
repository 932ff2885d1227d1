// Reading a pass frame by frame into a ring of span + 1 analysed frames.
#include "merge/pass_window.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/tav_dv_metadata.h"

namespace tavmerge {

namespace {

uint32_t PackTime(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

FrameKey KeyOf(const tavdv_frame_metadata& meta) {
  FrameKey key;
  const tavdv_timecode& tc = meta.timecode;
  if (tc.present != 0 && tc.plausible != 0) {
    key.hasTimecode = true;
    key.timecode = PackTime(tc.hours, tc.minutes, tc.seconds, tc.frames);
  }
  const tavdv_datetime& when = meta.recorded;
  if (when.date_source != TAVDV_FROM_NONE) {
    key.hasDate = true;
    key.date = when.year * 10000u + when.month * 100u + when.day;
  }
  if (when.time_source != TAVDV_FROM_NONE) {
    key.hasTime = true;
    key.time = PackTime(when.hours, when.minutes, when.seconds,
                        when.has_frames != 0 ? when.frames : 0xFFu);
  }
  return key;
}

}  // namespace

bool FrameDamaged(uint32_t metaCode, const tavdv_frame_metadata& meta) {
  return metaCode != 0 || meta.blank != 0 || meta.other_system != 0 ||
         meta.error_video_blocks != 0 || meta.concealed_video_blocks != 0 ||
         meta.audio_error_samples[0] != 0 || meta.audio_error_samples[1] != 0;
}

uint64_t HashBytes(const uint8_t* bytes, uint32_t n) {
  // Eight lanes of xor-multiply over 64-bit words (a word changed anywhere changes its lane),
  // mixed at the end: fast enough to run beside the read, and sequences that differ do not
  // collide in practice.
  constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  uint64_t lane[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    for (uint32_t k = 0; k < 8; ++k) {
      uint64_t word;
      std::memcpy(&word, bytes + i + 8 * k, 8);
      lane[k] = (lane[k] ^ word) * kPrime;
    }
  }
  for (uint32_t k = 0; i + 8 * k + 8 <= n; ++k) {
    uint64_t word;
    std::memcpy(&word, bytes + i + 8 * k, 8);
    lane[k] = (lane[k] ^ word) * kPrime;
  }
  uint64_t h = n;
  for (const uint64_t l : lane) {
    h = (h ^ l ^ (l >> 32)) * kPrime;
    h ^= h >> 29;
  }
  return h;
}

void AnalyseFrame(bool is625, uint32_t frameBytes, PassFrame* pf) {
  const uint32_t code = ReadTavDvFrameMetadata(pf->bytes, frameBytes, &pf->meta);
  pf->damaged = FrameDamaged(code, pf->meta);
  // Not DV, blank, or a frame of the other system: none of its blocks is one of this tape's.
  const bool foreign = code != 0 || pf->meta.blank != 0 || pf->meta.other_system != 0;
  pf->key = foreign ? FrameKey() : KeyOf(pf->meta);
  // Every DIF channel of a wider frame laid out as a 25 Mb/s frame of the system.
  const uint32_t channelBytes = is625 ? 144000u : 120000u;
  const uint32_t channelBlocks = (is625 ? 12u : 10u) * kTavDvBlocksPerSequence;
  const uint32_t channels = frameBytes / channelBytes;
  pf->blocks = channels * channelBlocks;
  for (uint32_t c = 0; c < channels; ++c) {
    ReadTavDvBlockStates(pf->bytes + c * channelBytes, is625, pf->states + c * channelBlocks);
  }
  if (foreign) {
    for (uint32_t b = 0; b < pf->blocks; ++b) pf->states[b].intact = 0;
  }
  for (uint32_t s = 0; s < pf->blocks / kTavDvBlocksPerSequence; ++s) {
    pf->sequenceHash[s] = HashBytes(pf->bytes + s * kTavDvSequenceSize, kTavDvSequenceSize);
  }
  pf->intact = 0;
  pf->evidence = 0;
  for (uint32_t b = 0; b < pf->blocks; ++b) {
    const TavDvBlockState& s = pf->states[b];
    pf->intact += s.intact;
    const bool content =
        s.kind == kTavBlockSubcode || s.kind == kTavBlockAudio || s.kind == kTavBlockVideo;
    pf->evidence += content && s.intact;
  }
}

PassWindow::PassWindow(CTavRawDvDecode* decoder, int64_t frames, bool is625, uint32_t frameBytes,
                       uint32_t span)
    : decoder_(decoder), frames_(frames), is625_(is625), frameBytes_(frameBytes), span_(span) {
  try {
    slots_.resize(span_ + 1);
    ring_.resize(span_ + 1);
    free_.reserve(span_ + 1);
  } catch (const std::bad_alloc&) {
    slots_.clear();
    ring_.clear();
  }
}

bool PassWindow::Load(int64_t n) {
  uint32_t id = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) {
      id = made_++;
    } else {
      id = free_.back();
      free_.pop_back();
    }
  }
  if (slots_[id] == nullptr) {
    try {
      auto slot = std::make_unique<Slot>();
      slot->bytes.resize(frameBytes_);
      slot->frame.bytes = slot->bytes.data();
      slots_[id] = std::move(slot);
    } catch (const std::bad_alloc&) {
      error_.store(kNoMemory);
      return false;
    }
  }
  PassFrame& pf = slots_[id]->frame;
  const uint32_t code = decoder_->ReadRawFrame(n, pf.bytes);
  if (code != TAV_OK) {
    error_.store(code);
    return false;
  }
  pf.index = n;
  AnalyseFrame(is625_, frameBytes_, &pf);
  damagedFrames_ += pf.damaged;
  errorVideoBlocks_ += pf.meta.error_video_blocks;
  concealedVideoBlocks_ += pf.meta.concealed_video_blocks;
  audioErrorSamples_ += pf.meta.audio_error_samples[0] + pf.meta.audio_error_samples[1];
  ring_[static_cast<size_t>(n % (span_ + 1))] = id;
  return true;
}

const PassFrame* PassWindow::At(uint32_t ahead) {
  const int64_t n = Head() + ahead;
  if (ahead >= span_ || n >= frames_) return nullptr;
  if (loaded_.load(std::memory_order_acquire) > n) return FrameAt(n);
  if (threaded_) {
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = std::max(wanted_, n);
    if (readerWaits_) changed_.notify_all();
    mergeWaits_ = true;
    changed_.wait(lock, [&] { return loaded_.load() > n || error_.load() != 0; });
    mergeWaits_ = false;
    return loaded_.load() > n ? FrameAt(n) : nullptr;
  }
  while (error_.load() == 0 && loaded_.load() <= n) {
    const int64_t next = loaded_.load();
    if (!Load(next)) break;
    loaded_.store(next + 1);
  }
  return loaded_.load() > n ? FrameAt(n) : nullptr;
}

const PassFrame* PassWindow::Previous() const {
  const int64_t head = Head();
  return head == 0 ? nullptr : FrameAt(head - 1);
}

void PassWindow::Advance() {
  const int64_t head = Head();
  if (head >= frames_) return;
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The previous frame is dropped: the head becomes the previous one.
    if (head > 0) free_.push_back(ring_[static_cast<size_t>((head - 1) % (span_ + 1))]);
    head_.store(head + 1);
    // The reader is woken when half its read-ahead is used, not at every frame.
    wake = readerWaits_ && loaded_.load() - (head + 1) <= kReadAhead / 2;
  }
  if (wake) changed_.notify_all();
}

bool PassWindow::MayReadNext() const {
  const int64_t head = head_.load();
  const int64_t reach = std::min<int64_t>(span_, std::max(kReadAhead, wanted_ - head + 1));
  return loaded_.load() < head + reach;
}

void PassWindow::LoadAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    readerWaits_ = true;
    changed_.wait(lock, [&] { return stop_ || loaded_.load() >= frames_ || MayReadNext(); });
    readerWaits_ = false;
    const int64_t n = loaded_.load();
    if (stop_ || n >= frames_) break;
    lock.unlock();
    const bool ok = Load(n);
    lock.lock();
    if (ok) loaded_.store(n + 1, std::memory_order_release);
    if (mergeWaits_ || !ok) changed_.notify_all();
    if (!ok) break;
  }
}

void PassWindow::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
}

}  // namespace tavmerge
