// tavdv_merge and its report: the passes opened as decoders, the merge run over them, and the
// report kept for the accessors.
#include "interface/tavdv_merge.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/tavdv_decoder.h"
#include "capi/utf8_path.h"
#include "interface/tav_raw_dv_helpers.h"
#include "merge/merge_passes.h"

// Holds the merge's report by value. Merge allocates it, the tavdv_merge_get_ functions read it,
// and the caller ends it with tavdv_merge_report_free.
struct tavdv_merge_report {
  tavmerge::Report report;
};

namespace {

// tavdv_merge checks its count against the C limit alone before the passes reach the merge, so the
// two limits have to agree.
static_assert(TAVDV_MERGE_MAX_PASSES == tavmerge::kMaxPasses, "one pass limit");
// tavdv_merge_get_frame copies block counts by index without translating the kind, so both sides
// must number the kinds alike.
static_assert(TAVDV_MERGE_BLOCK_KINDS == kTavBlockKinds &&
                  TAVDV_MERGE_BLOCK_VIDEO == kTavBlockVideo &&
                  TAVDV_MERGE_BLOCK_AUDIO == kTavBlockAudio &&
                  TAVDV_MERGE_BLOCK_VAUX == kTavBlockVaux &&
                  TAVDV_MERGE_BLOCK_SUBCODE == kTavBlockSubcode,
              "block kinds");
// Merge returns the result of MergePasses unchanged, so these codes must have the same values on
// both sides.
static_assert(TAVDV_E_MERGE_DIFFERENT_TAPES == tavmerge::kDifferentTapes &&
                  TAVDV_E_STOPPED == tavmerge::kStopped && TAVDV_E_MEMORY == tavmerge::kNoMemory,
              "merge codes");

// Used when the settings give 0 for search_frames.
constexpr uint32_t kDefaultSearch = 150;
// A larger search_frames is refused, not reduced to this.
constexpr uint32_t kMaxSearch = 3000;

// Carries the merge's output and progress to the caller's C callbacks. The context pointers are
// handed back as given and never owned here. The object lives on tavdv_merge's stack, which is
// long enough because the merge runs within that call.
class CallbackSink final : public tavmerge::Sink {
 public:
  CallbackSink(tavdv_merge_write_callback write, void* writeContext,
               tavdv_progress_callback progress, void* progressContext)
      : write_(write),
        writeContext_(writeContext),
        progress_(progress),
        progressContext_(progressContext) {}

  // Any nonzero answer from the callback becomes TAVDV_E_MERGE_WRITE; the callback's own value is
  // not passed on.
  uint32_t WriteFrame(const uint8_t* frame, uint32_t bytes) override {
    return write_(writeContext_, frame, bytes) == 0 ? 0 : TAVDV_E_MERGE_WRITE;
  }
  // True means go on, the reverse of the callback's convention, where 0 does. A value equal to the
  // last one reported is not sent again: 0, 0, 1 makes two calls.
  bool Progress(uint32_t progress) override {
    if (progress_ == nullptr || progress == last_) return true;
    last_ = progress;
    return progress_(progressContext_, progress) == 0;
  }

 private:
  tavdv_merge_write_callback write_;
  void* writeContext_;
  tavdv_progress_callback progress_;
  void* progressContext_;
  // Starts at a value other than 0, so that a first report of 0 still reaches the callback.
  uint32_t last_ = UINT32_MAX;
};

// Fills *pass only on success, and the pointer then owns the decoder.
tavdv_result OpenPass(const char* path, tav::DecoderPtr* pass) {
  if (path == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  std::wstring wide;
  if (!tavdv_capi::Utf8ToWide(path, &wide)) return TAVDV_E_OPEN;
  TAV_OPEN_MODE mode = {};
  mode.openFlag = 1;  // frames are read in order but never decoded: no read-ahead
  CTavRawDvDecode* raw = nullptr;
  const uint32_t created =
      TavCreateRawDvDecode(&raw, wide.c_str(), mode, TAV_FRAMERATE_NATIVE, TAV_REPEAT_PATTERN_NONE);
  if (created != TAV_OK) return created;
  pass->reset(raw);
  return TAVDV_OK;
}

// Opens every pass before merging, and the first that fails ends the call with its code. *report
// is set only after the merge succeeds; on each earlier return the local owners release the
// decoders and the unfinished report.
tavdv_result Merge(const char* const* paths, size_t count, const tavdv_merge_settings& settings,
                   tavmerge::Sink* sink, tavdv_merge_report** report) {
  std::vector<tav::DecoderPtr> passes(count);
  // Plain pointers for the merge, in the order of paths; passes keeps the ownership and must
  // outlive the merge.
  std::vector<CTavRawDvDecode*> decoders;
  for (size_t i = 0; i < count; ++i) {
    const tavdv_result opened = OpenPass(paths[i], &passes[i]);
    if (opened != TAVDV_OK) return opened;
    decoders.push_back(passes[i].get());
  }
  std::unique_ptr<tavdv_merge_report> made(new (std::nothrow) tavdv_merge_report);
  if (made == nullptr) return TAVDV_E_MEMORY;
  tavmerge::Settings chosen;
  // For example, 0 becomes 150, while 40 stays 40.
  chosen.searchFrames = settings.search_frames == 0 ? kDefaultSearch : settings.search_frames;
  const uint32_t result = tavmerge::MergePasses(decoders.data(), static_cast<uint32_t>(count),
                                                chosen, sink, &made->report);
  if (result != 0) return result;
  *report = made.release();
  return TAVDV_OK;
}

void FillCounts(const tavmerge::Counts& c, tavdv_merge_counts* out) {
  out->frames = c.frames;
  out->damaged_frames = c.damagedFrames;
  out->error_video_blocks = c.errorVideoBlocks;
  out->concealed_video_blocks = c.concealedVideoBlocks;
  out->audio_error_samples = c.audioErrorSamples;
  out->missing_frames = c.missingFrames;
  out->repeated_frames = c.repeatedFrames;
  out->unmatched_frames = c.unmatchedFrames;
}

}  // namespace

extern "C" {

tavdv_result tavdv_merge(const char* const* paths, size_t pass_count,
                         const tavdv_merge_settings* settings, tavdv_merge_write_callback write,
                         void* write_context, tavdv_progress_callback progress,
                         void* progress_context, tavdv_merge_report** report) {
  // Cleared ahead of the other checks, so that whatever fails later, the caller finds a null
  // report rather than a stale pointer.
  if (report == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  *report = nullptr;
  if (paths == nullptr || write == nullptr || pass_count == 0 ||
      pass_count > TAVDV_MERGE_MAX_PASSES) {
    return TAVDV_E_INVALID_ARGUMENT;
  }
  const tavdv_merge_settings defaults = TAVDV_MERGE_SETTINGS_DEFAULT;
  const tavdv_merge_settings& chosen = settings != nullptr ? *settings : defaults;
  // A nonzero reserved field is refused rather than ignored.
  if (chosen.search_frames > kMaxSearch || chosen.reserved != 0) return TAVDV_E_INVALID_ARGUMENT;
  CallbackSink sink(write, write_context, progress, progress_context);
  return tavdv_capi::Guarded([&] { return Merge(paths, pass_count, chosen, &sink, report); });
}

// Null is accepted, as delete does nothing with it.
void tavdv_merge_report_free(tavdv_merge_report* report) { delete report; }

tavdv_result tavdv_merge_get_summary(const tavdv_merge_report* report,
                                     tavdv_merge_summary* summary) {
  if (report == nullptr || summary == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  const tavmerge::Report& r = report->report;
  *summary = tavdv_merge_summary{};
  summary->pass_count = static_cast<uint32_t>(r.passes.size());
  summary->frame_bytes = r.frameBytes;
  summary->is625 = r.is625 ? 1u : 0u;
  summary->merged_frames = r.merged.frames;
  summary->left_damaged_blocks = r.leftDamagedBlocks;
  // Also the exclusive upper bound of the index that tavdv_merge_get_frame takes.
  summary->differing_frames = static_cast<int64_t>(r.differences.size());
  return TAVDV_OK;
}

tavdv_result tavdv_merge_get_counts(const tavdv_merge_report* report, uint32_t pass,
                                    tavdv_merge_counts* counts) {
  if (report == nullptr || counts == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  const tavmerge::Report& r = report->report;
  // TAVDV_MERGE_MERGED selects the merged output and is not a pass index, so it has to bypass the
  // range check. With 3 passes, the others allowed are 0, 1 and 2.
  if (pass != TAVDV_MERGE_MERGED && pass >= r.passes.size()) return TAVDV_E_INVALID_ARGUMENT;
  FillCounts(pass == TAVDV_MERGE_MERGED ? r.merged : r.passes[pass], counts);
  return TAVDV_OK;
}

// The index counts the entries of the report's differences, not tape frames; the tape position
// comes back in frame->frame.
tavdv_result tavdv_merge_get_frame(const tavdv_merge_report* report, size_t index,
                                   tavdv_merge_frame* frame) {
  if (report == nullptr || frame == nullptr) return TAVDV_E_INVALID_ARGUMENT;
  const tavmerge::Report& r = report->report;
  if (index >= r.differences.size()) return TAVDV_E_INVALID_ARGUMENT;
  const tavmerge::FrameSources& d = r.differences[index];
  *frame = tavdv_merge_frame{};
  frame->frame = d.frame;
  // Slots with no pass behind them must read -1, since 0 is a valid frame number. With two entries
  // in d.passFrame, slots 0 and 1 are overwritten below and the rest keep -1 and zero block
  // counts.
  std::fill(std::begin(frame->pass_frame), std::end(frame->pass_frame), -1);
  for (size_t p = 0; p < d.passFrame.size(); ++p) {
    frame->pass_frame[p] = d.passFrame[p];
    for (uint32_t k = 0; k < TAVDV_MERGE_BLOCK_KINDS; ++k) frame->blocks[p][k] = d.taken[p][k];
  }
  frame->left_damaged = d.leftDamaged;
  return TAVDV_OK;
}

}  // extern "C"
