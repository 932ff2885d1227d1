// Sync mode: the recorded samples laid onto the frame clock. Where a frame records as many
// samples as the clock gives it, they are its span unchanged; where the two differ (a block's
// last frame after a recording break, an unlocked clock, audio recorded at another rate), the
// recorded samples are resampled, band-limited, so that none is lost or repeated.
//
// The map from the clock to the recorded samples, within a run of frames that record audio at
// one rate: frame g's difference h = recorded - ratio x span moves the recorded position
// gradually, over one block of the clock from the start of g (a ramp), so that the speed
// never changes by more than h / block (8 in 32032 for unlocked 32 kHz at 1068 a frame, 2 in
// 48048 after a break). Ramps end where their run ends, so every run's recorded samples are
// used up exactly at its last frame. The output at a position depends only on the frames
// around it, never on what was read before.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/audio_block.h"
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

constexpr int kMaxRamps = 128;

// What the map needs of one frame.
struct Facts {
  bool member = false;  // records audio the map can use
  uint32_t rate = 0;
  int64_t span = 0;      // positions on the clock
  int64_t recorded = 0;  // samples recorded
};

struct Ramp {
  double start;   // clock position, relative to the frame being served
  double length;  // clock positions
  double height;  // recorded samples
};

class SyncSpan {
 public:
  SyncSpan(CDvFrame& reader, uint32_t i, int64_t f, uint32_t channels)
      : r_(reader),
        s_(reader.audio[i]),
        i_(i),
        f_(f),
        channels_(channels),
        fifty_(DvSystemIs625(static_cast<uint32_t>(reader.is625))),
        clockRate_(tavrawdv::RateOfBlock(reader.samplesPerBlock, fifty_)) {}

  bool Serve(uint32_t span, const uint8_t* decoded, uint32_t decodedCount, uint8_t* out) {
    if (!PrepareTables()) return false;
    const Facts self = FactsOf(f_);
    if (!self.member || static_cast<int64_t>(span) != self.span) return false;
    rate_ = self.rate;
    ratio_ = static_cast<double>(rate_) / clockRate_;
    if (!CollectRamps()) return false;
    if (rampCount_ == 0 && rate_ == clockRate_) return false;  // served as recorded
    if (!s_.kernel.Prepare(ratio_)) return false;
    return Resample(span, decoded, decodedCount, out);
  }

 private:
  bool PrepareTables() {
    if (r_.framesPerBlock == 0 || r_.samplesPerBlock == 0 || clockRate_ == 0) return false;
    if (s_.recordedCounts == nullptr) {
      s_.recordedCounts.reset(new (std::nothrow) uint16_t[static_cast<size_t>(r_.frameCount)]());
      if (s_.recordedCounts == nullptr) return false;
    }
    return true;
  }

  // The block timing's knowledge of frame g: its credit, learnt by a walk through its block,
  // and its own count, read from its packs where the walk did not.
  Facts FactsOf(int64_t g) {
    Facts facts;
    if (g < 0 || g >= r_.frameCount) return facts;
    // Frames ahead are decoded and kept, so that serving them later reads them no more.
    if (g > f_ && (s_.frameSampleCounts[g] == 0 || s_.recordedCounts[g] == 0)) LearnAhead(g);
    if (s_.frameSampleCounts[g] == 0) LearnBlock(g);
    if (s_.recordedCounts[g] == 0) LearnRecorded(g);
    facts.span = s_.frameSampleCounts[g];
    const uint16_t recorded = s_.recordedCounts[g];
    if (recorded == 0 || recorded == kNoRecordedCount || facts.span == 0) return facts;
    facts.recorded = recorded;
    facts.rate = tavrawdv::RateOfFrameCount(recorded, fifty_);
    if (facts.rate == 0) return facts;
    // A difference beyond an eighth of the span is no clock's drift but a damaged count: the
    // frame is served as decoded.
    const double h = recorded - facts.span * (static_cast<double>(facts.rate) / clockRate_);
    facts.member = std::fabs(h) <= facts.span / 8.0;
    return facts;
  }

  // Frame g's recorded count from its decoded samples, and its credit as the walk gives it
  // (its own count, converted to the clock's rate; for a block's last frame what remains of the
  // block, once the block's earlier frames are known).
  void LearnAhead(int64_t g) {
    uint32_t count = 0;
    if (Neighbour(g, &count) == nullptr || count == 0) return;
    if (s_.recordedCounts[g] == 0) s_.recordedCounts[g] = static_cast<uint16_t>(count);
    if (s_.frameSampleCounts[g] != 0) return;
    const int64_t own = r_.ClockShare(g, count);
    int64_t sum = 0;
    if (tavrawdv::ClosesBlock(g, r_.framesPerBlock)) {
      for (int64_t k = g - g % r_.framesPerBlock; k < g; ++k) {
        if (s_.frameSampleCounts[k] == 0) return;
        sum += s_.frameSampleCounts[k];
      }
    }
    s_.frameSampleCounts[g] = static_cast<uint16_t>(r_.CreditFrameSamples(g, own, &sum));
  }

  void LearnBlock(int64_t g) {
    const int64_t b = g / r_.framesPerBlock;
    const int64_t last = (b + 1) * r_.framesPerBlock - 1;
    const int64_t firstSample =
        b * r_.samplesPerBlock + (b / 10) * static_cast<int64_t>(r_.tenthBlockExtraSamples);
    const int64_t total = tavrawdv::BlockTotal(last, r_.framesPerBlock, r_.samplesPerBlock,
                                               r_.tenthBlockExtraSamples);
    int64_t frame = 0;
    int64_t sample = 0;
    static_cast<void>(r_.LocateAudioFrame(i_, firstSample + total - 1, &frame, &sample));
  }

  void LearnRecorded(int64_t g) {
    uint8_t* bytes = nullptr;
    if (!s_.syncReadBuffer.Initialize(&bytes, r_.frameSize, 16) ||
        r_.ReadFrame(g, bytes) != TAV_OK) {
      s_.recordedCounts[g] = kNoRecordedCount;
      return;
    }
    const TAV_DV_AUDIO_PARAM& param = r_.streamParam.audio[i_];
    uint32_t count = 0;
    const uint32_t code = r_.engine->GetAudioSampleCount(
        bytes, &count, static_cast<uint32_t>(r_.is625), i_, param.channels, param.sampleRate);
    s_.recordedCounts[g] = code == TAV_OK && count != 0 && count < kNoRecordedCount
                               ? static_cast<uint16_t>(count)
                               : kNoRecordedCount;
  }

  bool SameRun(const Facts& facts) const { return facts.member && facts.rate == rate_; }

  // The ramps of the run's frames from a block back up to f that are still going at f, each
  // ending by the run's end at the latest.
  bool CollectRamps() {
    const double block = r_.samplesPerBlock;
    double start = 0;  // clock position of frame g, relative to f's first
    int64_t g = f_;
    for (; g >= 0; --g) {
      const Facts facts = g == f_ ? FactsOf(f_) : FactsOf(g);
      if (!SameRun(facts)) break;
      if (g != f_) start -= static_cast<double>(facts.span);
      if (-start >= block) break;
      const double h = facts.recorded - ratio_ * facts.span;
      if (h == 0) continue;
      if (rampCount_ == kMaxRamps) return false;
      ramps_[rampCount_++] = {start, block, h};
    }
    // Where the run ends, as far ahead as a ramp reaches.
    double reach = 0;
    for (int k = 0; k < rampCount_; ++k) reach = std::max(reach, ramps_[k].start + block);
    double end = static_cast<double>(FactsOf(f_).span);
    for (int64_t n = f_ + 1; end < reach; ++n) {
      const Facts facts = FactsOf(n);
      if (!SameRun(facts)) break;
      end += static_cast<double>(facts.span);
    }
    for (int k = 0; k < rampCount_; ++k) {
      ramps_[k].length = std::min(ramps_[k].length, end - ramps_[k].start);
    }
    return true;
  }

  // The recorded position, relative to f's first recorded sample, of clock position t of f.
  double RecordedPosition(double t) const {
    double u = ratio_ * t;
    for (int k = 0; k < rampCount_; ++k) {
      const Ramp& ramp = ramps_[k];
      const double progress = std::clamp((t - ramp.start) / ramp.length, 0.0, 1.0);
      // Ramps that began before f had moved their share by f's first sample already.
      u += ramp.start < 0 ? -ramp.height * (1.0 - progress) : ramp.height * progress;
    }
    return u;
  }

  // The slot to keep frame g in: its own, else the one whose frame lies farthest from f.
  CDvAudioStream::SyncFrame& SlotFor(int64_t g) {
    CDvAudioStream::SyncFrame* pick = &s_.syncFrames[0];
    for (CDvAudioStream::SyncFrame& slot : s_.syncFrames) {
      if (slot.frame == g) return slot;
      const auto distance = [this](int64_t n) { return n < 0 ? INT64_MAX : std::llabs(n - f_); };
      if (distance(slot.frame) > distance(pick->frame)) pick = &slot;
    }
    return *pick;
  }

  // Frame g's decoded samples, kept in a slot; null for none.
  const int16_t* Neighbour(int64_t g, uint32_t* count) {
    *count = 0;
    CDvAudioStream::SyncFrame& slot = SlotFor(g);
    if (slot.frame == g) {
      *count = slot.count;
      return slot.count != 0 ? reinterpret_cast<const int16_t*>(slot.samples.GetBuffer()) : nullptr;
    }
    slot.frame = -1;
    uint8_t* samples = nullptr;
    uint8_t* bytes = nullptr;
    if (!slot.samples.Initialize(&samples, kDvMaxSamplesPerFrame * channels_ * 2u, 16) ||
        !s_.syncReadBuffer.Initialize(&bytes, r_.frameSize, 16) ||
        r_.ReadFrame(g, bytes) != TAV_OK) {
      return nullptr;
    }
    const TAV_DV_AUDIO_PARAM& param = r_.streamParam.audio[i_];
    uint32_t decoded = 0;
    const uint32_t code =
        r_.engine->GetAudioSamples(bytes, samples, &decoded, static_cast<uint32_t>(r_.is625), i_,
                                   param.channels, param.sampleRate);
    slot.frame = g;
    slot.count = (code & 0x80000000u) != 0 ? 0 : std::min(decoded, kDvMaxSamplesPerFrame);
    slot.concealed = code != TAV_OK;
    *count = slot.count;
    return slot.count != 0 ? reinterpret_cast<const int16_t*>(samples) : nullptr;
  }

  // Keeps f's own samples for the next frame, which needs them as its neighbour's.
  void KeepOwn(const uint8_t* decoded, uint32_t count) {
    CDvAudioStream::SyncFrame& slot = SlotFor(f_);
    uint8_t* samples = nullptr;
    slot.frame = -1;
    if (!slot.samples.Initialize(&samples, kDvMaxSamplesPerFrame * channels_ * 2u, 16)) return;
    std::memcpy(samples, decoded, static_cast<size_t>(count) * channels_ * 2);
    slot.frame = f_;
    slot.count = count;
    slot.concealed = false;
  }

  bool Resample(uint32_t span, const uint8_t* decoded, uint32_t decodedCount, uint8_t* out) {
    uint32_t before = 0;
    size_t total = 0;
    if (!BuildRow(decoded, decodedCount, &before, &total)) return false;
    Emit(span, before, total, out);
    if (decodedCount != kDvMaxSamplesPerFrame) {
      KeepOwn(decoded, std::min(decodedCount, static_cast<uint32_t>(FactsOf(f_).recorded)));
    }
    return true;
  }

  // The run's samples around f in one row per channel, as floats: the neighbours' (when they
  // are of the run) on either side of f's own; the frame's promised samples beyond those
  // decoded are silence. *before: the samples ahead of f's; *total: the row's length.
  bool BuildRow(const uint8_t* decoded, uint32_t decodedCount, uint32_t* beforeOut,
                size_t* totalOut) {
    const Facts self = FactsOf(f_);
    const auto recorded = static_cast<uint32_t>(self.recorded);
    uint32_t before = 0;
    uint32_t after = 0;
    const int16_t* previous = SameRun(FactsOf(f_ - 1)) ? Neighbour(f_ - 1, &before) : nullptr;
    const int16_t* next = SameRun(FactsOf(f_ + 1)) ? Neighbour(f_ + 1, &after) : nullptr;
    // Only as much of the neighbours as the taps can reach: the kernel's half width beyond
    // the farthest the ramps move the recorded position from f's own samples.
    double reach = s_.kernel.HalfWidth() + 4;
    for (int k = 0; k < rampCount_; ++k) reach += std::fabs(ramps_[k].height);
    const auto margin = static_cast<uint32_t>(std::min<double>(reach, kDvMaxSamplesPerFrame));
    const uint32_t skip = previous != nullptr && before > margin ? before - margin : 0;
    before = previous != nullptr ? before - skip : 0;
    after = next != nullptr ? std::min(after, margin) : 0;
    const size_t total = static_cast<size_t>(before) + recorded + after;
    try {
      planar_.resize(total * channels_);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // Each channel's samples in a row of their own, as floats.
    const auto spread = [&](const int16_t* from, uint32_t count, size_t at) {
      for (uint32_t c = 0; c < channels_; ++c) {
        float* to = planar_.data() + c * total + at;
        const int16_t* in = from + c;
        for (uint32_t k = 0; k < count; ++k) to[k] = in[static_cast<size_t>(k) * channels_];
      }
    };
    const uint32_t own = std::min(decodedCount, recorded);
    if (before != 0) spread(previous + static_cast<size_t>(skip) * channels_, before, 0);
    spread(reinterpret_cast<const int16_t*>(decoded), own, before);
    if (own < recorded) {
      for (uint32_t c = 0; c < channels_; ++c) {
        std::fill_n(planar_.data() + c * total + before + own, recorded - own, 0.0f);
      }
    }
    if (after != 0) spread(next, after, before + recorded);
    *beforeOut = before;
    *totalOut = total;
    return true;
  }

  void Emit(uint32_t span, uint32_t before, size_t total, uint8_t* out) {
    // The map is straight between the ramps' starts and ends: step along it piece by piece.
    double marks[2 * kMaxRamps + 2];
    int markCount = 0;
    marks[markCount++] = 0;
    for (int k = 0; k < rampCount_; ++k) {
      for (const double at : {ramps_[k].start, ramps_[k].start + ramps_[k].length}) {
        if (at > 0 && at < span) marks[markCount++] = at;
      }
    }
    marks[markCount++] = span;
    std::sort(marks, marks + markCount);
    const float* left = planar_.data();
    const float* right = channels_ == 2 ? planar_.data() + total : nullptr;
    uint32_t t = 0;
    for (int m = 0; m + 1 < markCount; ++m) {
      const double from = RecordedPosition(marks[m]);
      const double slope = marks[m + 1] > marks[m]
                               ? (RecordedPosition(marks[m + 1]) - from) / (marks[m + 1] - marks[m])
                               : 0.0;
      for (; t < span && t < marks[m + 1]; ++t) {
        const double u = from + slope * (t - marks[m]) + before;
        float values[2];
        if (right != nullptr) {
          s_.kernel.PairAt(left, right, static_cast<int64_t>(total), u, values);
        } else {
          values[0] = s_.kernel.AtPlanar(left, static_cast<int64_t>(total), u);
        }
        for (uint32_t c = 0; c < channels_; ++c) {
          const float v = std::clamp(values[c], -32768.0f, 32767.0f);
          const auto sample = static_cast<int16_t>(v >= 0 ? v + 0.5f : v - 0.5f);
          std::memcpy(out + (static_cast<size_t>(t) * channels_ + c) * 2, &sample, 2);
        }
      }
    }
  }

  CDvFrame& r_;
  CDvAudioStream& s_;
  const uint32_t i_;
  const int64_t f_;
  const uint32_t channels_;
  const bool fifty_;
  const uint32_t clockRate_;
  uint32_t rate_ = 0;
  double ratio_ = 1;
  Ramp ramps_[kMaxRamps] = {};
  int rampCount_ = 0;
  std::vector<float> planar_;
};

}  // namespace

bool CDvFrame::SyncFrameSpan(uint32_t streamIndex, int64_t frame, uint32_t span, uint32_t channels,
                             const uint8_t* decoded, uint32_t decodedCount, uint8_t* out) {
  if (streamIndex >= audioSlotCount || frame < 0 || frame >= frameCount || span == 0) return false;
  SyncSpan sync(*this, streamIndex, frame, channels);
  return sync.Serve(span, decoded, decodedCount, out);
}
