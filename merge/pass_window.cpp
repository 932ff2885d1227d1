// Reading a pass frame by frame into a ring of span + 1 analysed frames.
#include "merge/pass_window.h"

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

void AnalyseFrame(bool is625, uint32_t frameBytes, PassFrame* pf) {
  const uint32_t code = ReadTavDvFrameMetadata(pf->bytes, frameBytes, &pf->meta);
  pf->damaged = FrameDamaged(code, pf->meta);
  pf->key = code == 0 && pf->meta.blank == 0 ? KeyOf(pf->meta) : FrameKey();
  pf->blocks = (is625 ? 12u : 10u) * kTavDvBlocksPerSequence;
  ReadTavDvBlockStates(pf->bytes, is625, pf->states);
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

PassWindow::PassWindow(CTavRawDvDecode* decoder, int64_t frames, bool is625, uint32_t span)
    : decoder_(decoder),
      frames_(frames),
      is625_(is625),
      frameBytes_(is625 ? 144000u : 120000u),
      span_(span) {
  try {
    bytes_.resize(static_cast<size_t>(span_ + 1) * frameBytes_);
    slots_.resize(span_ + 1);
  } catch (const std::bad_alloc&) {
    bytes_.clear();
    slots_.clear();
  }
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].bytes = bytes_.data() + i * frameBytes_;
}

bool PassWindow::Load() {
  PassFrame& pf = slots_[static_cast<size_t>(loaded_ % (span_ + 1))];
  const uint32_t code = decoder_->ReadRawFrame(loaded_, pf.bytes);
  if (code != TAV_OK) {
    error_ = code;
    return false;
  }
  pf.index = loaded_++;
  AnalyseFrame(is625_, frameBytes_, &pf);
  damagedFrames_ += pf.damaged;
  errorVideoBlocks_ += pf.meta.error_video_blocks;
  concealedVideoBlocks_ += pf.meta.concealed_video_blocks;
  audioErrorSamples_ += pf.meta.audio_error_samples[0] + pf.meta.audio_error_samples[1];
  return true;
}

const PassFrame* PassWindow::At(uint32_t ahead) {
  const int64_t n = head_ + ahead;
  if (ahead >= span_ || n >= frames_ || error_ != 0) return nullptr;
  while (loaded_ <= n) {
    if (!Load()) return nullptr;
  }
  return &slots_[static_cast<size_t>(n % (span_ + 1))];
}

const PassFrame* PassWindow::Previous() const {
  if (head_ == 0) return nullptr;
  return &slots_[static_cast<size_t>((head_ - 1) % (span_ + 1))];
}

void PassWindow::Advance() {
  if (head_ < frames_) ++head_;
}

}  // namespace tavmerge
