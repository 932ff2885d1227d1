// The alignment: every pass has a head, the next frame it has not given yet. Each step takes
// the earliest frame of the tape among the heads (one that no other pass holds further on),
// merges it with the heads that are the same frame, and moves those heads on. A head that is
// a repeat of its pass's previous frame, while another pass has moved on, is skipped; a head
// that matches nothing but stands in the same place (the passes meet again at the same
// distance further on) is the same slot of the tape, kept whole only if it is the better copy.
#include "merge/merge_passes.h"

#include <algorithm>
#include <memory>
#include <new>

#include "interface/tav_raw_dv_helpers.h"
#include "merge/frame_match.h"
#include "platform/tav_dv_metadata.h"
#include "platform/tav_worker_pool.h"

namespace tavmerge {

namespace {

// How far ahead two passes are followed to see whether they meet again at the same distance.
constexpr uint32_t kRejoinFrames = 8;
// Frames of each pass tried when telling whether two passes are of one tape.
constexpr uint32_t kTapeProbeFrames = 8;

// a's recorded date, time and timecode come before b's; false when they cannot be compared
// (a timecode missing, or a date or time on one side only).
bool KeyBefore(const FrameKey& a, const FrameKey& b) {
  if (!a.hasTimecode || !b.hasTimecode || a.hasDate != b.hasDate || a.hasTime != b.hasTime) {
    return false;
  }
  if (a.date != b.date) return a.date < b.date;
  if ((a.time >> 8) != (b.time >> 8)) return (a.time >> 8) < (b.time >> 8);
  return a.timecode < b.timecode;
}

class Aligner {
 public:
  Aligner(std::vector<std::unique_ptr<PassWindow>>* windows, Sink* sink, Report* report)
      : windows_(*windows),
        count_(static_cast<uint32_t>(windows->size())),
        sink_(sink),
        report_(report),
        contributed_(count_, false),
        same_(count_, false),
        alike_(count_, 0),
        merged_(report->frameBytes) {}

  uint32_t Run();

 private:
  PassWindow& W(uint32_t pass) { return *windows_[pass]; }
  static bool Same(const PassFrame* a, const PassFrame* b, uint64_t* equalSequences = nullptr) {
    if (equalSequences != nullptr) *equalSequences = 0;
    return a != nullptr && b != nullptr && CompareFrames(*a, *b, equalSequences) == Match::kSame;
  }
  bool FoundLater(uint32_t pass, const PassFrame& frame, uint32_t from = 1);
  bool SameTape(uint32_t pass);
  void SkipRepeats();
  bool Earliest(uint32_t c, std::vector<uint32_t>* unrelated);
  void MarkSame(uint32_t c);
  uint32_t ChooseReference();
  bool SlotMate(uint32_t pass, uint32_t reference);
  uint32_t Emit(uint32_t reference);
  // asIs: a copy the merged frame is byte for byte, or null.
  void Count(FrameSources sources, const PassFrame* asIs);
  void MoveOn(const std::vector<uint32_t>& mates, int32_t wholeFrom);
  uint32_t ReadError();
  uint32_t Progress();

  std::vector<std::unique_ptr<PassWindow>>& windows_;
  const uint32_t count_;
  Sink* sink_;
  Report* report_;
  std::vector<bool> contributed_;  // gave a copy to the last merged frame
  std::vector<bool> same_;         // head is the same frame as the reference's
  std::vector<uint64_t> alike_;    // sequences whose bytes are the reference's
  std::vector<uint8_t> merged_;
  PassFrame mergedFrame_;
  int64_t mergedCount_ = 0;
};

bool Aligner::FoundLater(uint32_t pass, const PassFrame& frame, uint32_t from) {
  for (uint32_t ahead = from; ahead < W(pass).Span(); ++ahead) {
    const PassFrame* f = W(pass).At(ahead);
    if (f == nullptr) return false;
    if (Same(f, &frame)) return true;
  }
  return false;
}

// Some recognisable frame among the first of one pass is among the first of the other. With
// nothing recognisable on either side nothing can be told: the passes are taken as one tape.
bool Aligner::SameTape(uint32_t pass) {
  bool triedAny = false;
  for (const auto& [from, in] : {std::pair<uint32_t, uint32_t>{pass, 0}, {0, pass}}) {
    uint32_t tried = 0;
    for (uint32_t a = 0; a < W(from).Span() && tried < kTapeProbeFrames; ++a) {
      const PassFrame* f = W(from).At(a);
      if (f == nullptr) break;
      if (!Identifiable(*f)) continue;
      ++tried;
      if (FoundLater(in, *f, 0)) return true;
    }
    triedAny |= tried > 0;
  }
  return !triedAny;
}

void Aligner::SkipRepeats() {
  for (uint32_t j = 0; j < count_; ++j) {
    if (!contributed_[j]) continue;
    for (;;) {
      const PassFrame* head = W(j).At(0);
      if (!Same(head, W(j).Previous())) break;
      // A repeat in every pass is the tape's own; a pass that moved on shows a capture's.
      bool movedOn = false;
      for (uint32_t k = 0; k < count_ && !movedOn; ++k) {
        if (k == j || !contributed_[k]) continue;
        const PassFrame* other = W(k).At(0);
        movedOn = other != nullptr && !Same(other, W(k).Previous());
      }
      if (!movedOn) break;
      W(j).Advance();
      ++report_->passes[j].repeatedFrames;
    }
  }
}

// The most preferred head that is the earliest frame of the tape: recognisable heads first,
// in pass order, then the others. When every head is found further on in some pass (passes
// that disagree on the order), the first one.
// Whether the head of pass c is the earliest frame of the tape among the heads: no other
// pass holds it further on. Fills same_ and alike_ for it, and *unrelated with the passes
// whose heads are neither this frame nor before it in their pass.
bool Aligner::Earliest(uint32_t c, std::vector<uint32_t>* unrelated) {
  const PassFrame* head = W(c).At(0);
  unrelated->clear();
  for (uint32_t j = 0; j < count_; ++j) {
    same_[j] = j == c || Same(W(j).At(0), head, &alike_[j]);
    if (j == c || same_[j] || W(j).At(0) == nullptr) continue;
    if (FoundLater(j, *head)) return false;
    unrelated->push_back(j);
  }
  return true;
}

void Aligner::MarkSame(uint32_t c) {
  for (uint32_t j = 0; j < count_; ++j) {
    same_[j] = j == c || Same(W(j).At(0), W(c).At(0), &alike_[j]);
  }
}

uint32_t Aligner::ChooseReference() {
  std::vector<uint32_t> order;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t c = 0; c < count_; ++c) {
      const PassFrame* head = W(c).At(0);
      if (head != nullptr && Identifiable(*head) == (round == 0)) order.push_back(c);
    }
  }
  std::vector<uint32_t> unrelated;
  for (const uint32_t c : order) {
    if (!Earliest(c, &unrelated)) continue;
    // A head the other passes do not reach within the search may stand before this one (a
    // pass that lost more frames than that): the recorded keys then tell the order. A head in
    // this one's place (the passes meet again further on) is left to the order of preference.
    uint32_t best = c;
    for (const uint32_t j : unrelated) {
      const PassFrame* other = W(j).At(0);
      if (Identifiable(*other) && KeyBefore(other->key, W(best).At(0)->key) && !SlotMate(j, c)) {
        best = j;
      }
    }
    if (best != c) MarkSame(best);
    return best;
  }
  MarkSame(order.front());
  return order.front();
}

// The head of pass stands in the reference's place: it is not found further on in the
// reference's pass, and within a few frames both passes hold the same frame at the same
// distance (or both end there).
bool Aligner::SlotMate(uint32_t pass, uint32_t reference) {
  const PassFrame* head = W(pass).At(0);
  if (head == nullptr || FoundLater(reference, *head)) return false;
  for (uint32_t k = 1; k <= kRejoinFrames; ++k) {
    const PassFrame* a = W(reference).At(k);
    const PassFrame* b = W(pass).At(k);
    if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
    if (Same(a, b)) return true;
  }
  return false;
}

uint32_t Aligner::Emit(uint32_t reference) {
  std::vector<uint32_t> copies;  // passes, in order of preference
  std::vector<uint32_t> mates;
  for (uint32_t j = 0; j < count_; ++j) {
    if (same_[j]) {
      copies.push_back(j);
    } else if (SlotMate(j, reference)) {
      mates.push_back(j);
    }
  }
  const PassFrame* frames[kMaxPasses];
  uint64_t alike[kMaxPasses];  // with the first copy, known when it is the reference
  for (size_t i = 0; i < copies.size(); ++i) {
    frames[i] = W(copies[i]).At(0);
    alike[i] = copies[0] == reference ? alike_[copies[i]] : 0;
  }
  Assembly assembly;
  AssembleFrame(frames, static_cast<uint32_t>(copies.size()), merged_.data(), &assembly, alike);

  // A copy that could not be matched wins whole only when it holds more intact blocks.
  int32_t wholeFrom = -1;
  uint32_t best = assembly.intact;
  for (const uint32_t m : mates) {
    if (W(m).At(0)->intact > best) {
      best = W(m).At(0)->intact;
      wholeFrom = static_cast<int32_t>(m);
    }
  }
  FrameSources sources;
  sources.frame = mergedCount_;
  sources.passFrame.assign(count_, -1);
  sources.taken.assign(count_, {});
  if (wholeFrom >= 0) {
    const PassFrame& whole = *W(static_cast<uint32_t>(wholeFrom)).At(0);
    std::copy(whole.bytes, whole.bytes + report_->frameBytes, merged_.begin());
    sources.passFrame[static_cast<uint32_t>(wholeFrom)] = whole.index;
    for (uint32_t b = 0; b < whole.blocks; ++b) {
      ++sources.taken[static_cast<uint32_t>(wholeFrom)][whole.states[b].kind];
    }
    sources.leftDamaged = whole.blocks - whole.intact;
  } else {
    for (size_t i = 0; i < copies.size(); ++i) {
      sources.passFrame[copies[i]] = frames[i]->index;
      std::copy(std::begin(assembly.taken[i]), std::end(assembly.taken[i]),
                sources.taken[copies[i]].begin());
    }
    sources.leftDamaged = assembly.leftDamaged;
  }

  const uint32_t written = sink_->WriteFrame(merged_.data(), report_->frameBytes);
  if (written != 0) return written;
  // Every block from the first copy: the merged frame is that copy, analysed already.
  uint32_t fromOthers = 0;
  for (size_t i = 1; i < copies.size(); ++i) {
    for (const uint32_t n : assembly.taken[i]) fromOthers += n;
  }
  const PassFrame* asIs = wholeFrom >= 0    ? W(static_cast<uint32_t>(wholeFrom)).At(0)
                          : fromOthers == 0 ? frames[0]
                                            : nullptr;
  Count(std::move(sources), asIs);
  MoveOn(mates, wholeFrom);
  return 0;
}

void Aligner::Count(FrameSources sources, const PassFrame* asIs) {
  // The merged frame's own damage, read as `check` reads it.
  if (asIs == nullptr) {
    mergedFrame_.bytes = merged_.data();
    AnalyseFrame(report_->is625, report_->frameBytes, &mergedFrame_);
    asIs = &mergedFrame_;
  }
  Counts& merged = report_->merged;
  ++merged.frames;
  merged.damagedFrames += asIs->damaged;
  merged.errorVideoBlocks += asIs->meta.error_video_blocks;
  merged.concealedVideoBlocks += asIs->meta.concealed_video_blocks;
  merged.audioErrorSamples += asIs->meta.audio_error_samples[0] + asIs->meta.audio_error_samples[1];
  report_->leftDamagedBlocks += sources.leftDamaged;

  uint32_t fromOthers = 0;
  for (uint32_t j = 1; j < count_; ++j) {
    for (const uint32_t n : sources.taken[j]) fromOthers += n;
  }
  if (sources.passFrame[0] < 0 || fromOthers != 0) {
    report_->differences.push_back(std::move(sources));
  }
  ++mergedCount_;
}

void Aligner::MoveOn(const std::vector<uint32_t>& mates, int32_t wholeFrom) {
  std::fill(contributed_.begin(), contributed_.end(), false);
  for (uint32_t j = 0; j < count_; ++j) {
    const bool mate = std::find(mates.begin(), mates.end(), j) != mates.end();
    if (!same_[j] && !mate) {
      ++report_->passes[j].missingFrames;
      continue;
    }
    const bool used = wholeFrom >= 0 ? static_cast<int32_t>(j) == wholeFrom : same_[j];
    if (!used) ++report_->passes[j].unmatchedFrames;
    contributed_[j] = used;
    W(j).Advance();
  }
}

uint32_t Aligner::ReadError() {
  for (uint32_t j = 0; j < count_; ++j) {
    if (W(j).Error() != 0) return W(j).Error();
  }
  return 0;
}

uint32_t Aligner::Progress() {
  int64_t done = 0;
  int64_t total = 0;
  for (uint32_t j = 0; j < count_; ++j) {
    done += W(j).Head();
    total += W(j).Frames();
  }
  const auto progress = static_cast<uint32_t>(total == 0 ? 10000 : done * 10000 / total);
  return sink_->Progress(progress) ? 0 : kStopped;
}

uint32_t Aligner::Run() {
  for (uint32_t j = 1; j < count_; ++j) {
    const bool same = SameTape(j);
    if (const uint32_t code = ReadError()) return code;
    if (!same) return kDifferentTapes;
  }
  if (!sink_->Progress(0)) return kStopped;
  for (;;) {
    SkipRepeats();
    bool any = false;
    for (uint32_t j = 0; j < count_; ++j) any |= W(j).At(0) != nullptr;
    if (const uint32_t code = ReadError()) return code;
    if (!any) break;
    const uint32_t reference = ChooseReference();
    if (const uint32_t code = Emit(reference)) return code;
    if (const uint32_t code = ReadError()) return code;
    if (mergedCount_ % 32 == 0) {
      if (const uint32_t code = Progress()) return code;
    }
  }
  return 0;
}

void ReadAhead(void* context, uint32_t index) {
  (*static_cast<std::vector<std::unique_ptr<PassWindow>>*>(context))[index]->LoadAhead();
}

}  // namespace

uint32_t MergePasses(CTavRawDvDecode* const* passes, uint32_t count, const Settings& settings,
                     Sink* sink, Report* report) {
  *report = Report();
  const uint32_t span = std::max<uint32_t>(settings.searchFrames, 2 * kRejoinFrames);
  std::vector<std::unique_ptr<PassWindow>> windows;
  for (uint32_t j = 0; j < count; ++j) {
    TAV_STREAM_INFO* raw = nullptr;
    const uint32_t probed = passes[j]->GetStreamInfo(&raw);
    if (probed != TAV_OK) return probed;
    const tav::StreamInfoPtr info(raw, tav::StreamInfoDeleter{passes[j]});
    const TAV_VIDEO_STREAM_INFO& video = *info->videoStreams[0];
    const bool is625 = video.is625 != 0;
    const uint32_t frameBytes = tav::FrameSize(video);  // 25, 50 or 100 Mb/s
    if (j == 0) {
      report->is625 = is625;
      report->frameBytes = frameBytes;
    } else if (is625 != report->is625 || frameBytes != report->frameBytes) {
      return kDifferentTapes;
    }
    windows.push_back(
        std::make_unique<PassWindow>(passes[j], video.frameCount, is625, frameBytes, span));
    if (!windows.back()->Ready()) return kNoMemory;
  }
  report->passes.assign(count, Counts());
  // Each pass is read and analysed ahead on a thread of its own; a pass whose thread could not
  // start is read on this one.
  TavWorkerPool pool;
  const uint32_t started = pool.Start(count, ReadAhead, &windows);
  for (uint32_t j = 0; j < started; ++j) windows[j]->MarkThreaded();
  Aligner aligner(&windows, sink, report);
  const uint32_t result = aligner.Run();
  for (const auto& window : windows) window->Stop();
  pool.Join();
  if (result != 0) return result;
  for (uint32_t j = 0; j < count; ++j) {
    Counts& c = report->passes[j];
    c.frames = windows[j]->FramesRead();
    c.damagedFrames = windows[j]->DamagedFrames();
    c.errorVideoBlocks = windows[j]->ErrorVideoBlocks();
    c.concealedVideoBlocks = windows[j]->ConcealedVideoBlocks();
    c.audioErrorSamples = windows[j]->AudioErrorSamples();
  }
  return sink->Progress(10000) ? 0 : kStopped;
}

}  // namespace tavmerge
