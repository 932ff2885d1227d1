// The pass over a file's AAUX packs: each frame's audio mode and per-pair sample counts, the
// segments of one mode, and the running totals that place every recorded sample.
#include "audio/recorded_audio.h"

#include <algorithm>
#include <new>

#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace tavrawdv {

namespace {

// Two of the engine's system words name one system: the same 50 Hz flag and kind of DV.
bool SameSystem(uint32_t a, uint32_t b) {
  return DvSystemIs625(a) == DvSystemIs625(b) && DvSystemKind(a) == DvSystemKind(b);
}

// The frame's mode and counts as the engine reads them from its packs. A frame of the other
// system (spliced in) or without readable packs records no audio.
AudioMode ReadMode(CDvFrame& reader, const uint8_t* frame, uint16_t counts[kRecordedPairs]) {
  AudioMode mode;
  TAV_DV_STREAM_PARAM param = {};
  if (reader.engine->GetStreamParam(frame, &param) != TAV_OK ||
      !SameSystem(param.is625, static_cast<uint32_t>(reader.is625)) ||
      param.audioStreamCount == 0) {
    return mode;
  }
  const TAV_DV_AUDIO_PARAM& first = param.audio[0];
  mode.pairs = std::min(param.audioStreamCount, kRecordedPairs);
  mode.sampleRate = first.sampleRate;
  mode.bits = first.audioAttr1;
  mode.locked = first.audioAttr2 == TAV_AUDIO_LOCKED;
  for (uint32_t i = 0; i < mode.pairs; ++i) {
    uint32_t count = 0;
    if (reader.engine->GetAudioSampleCount(frame, &count, static_cast<uint32_t>(reader.is625), i,
                                           param.audio[i].channels,
                                           param.audio[i].sampleRate) != TAV_OK) {
      count = 0;
    }
    counts[i] = static_cast<uint16_t>(std::min<uint32_t>(count, kDvMaxSamplesPerFrame));
  }
  return mode;
}

// Runs of one mode; short runs without audio go into the segment before them (or after, at the
// file's start), and neighbours of one mode join.
std::vector<AudioSegment> Segment(const std::vector<AudioMode>& modes, int64_t shortestSilent) {
  std::vector<AudioSegment> runs;
  for (int64_t f = 0; f < static_cast<int64_t>(modes.size()); ++f) {
    const AudioMode& m = modes[static_cast<size_t>(f)];
    if (runs.empty() || runs.back().mode != m) {
      runs.push_back({f, f, m});
    } else {
      runs.back().lastFrame = f;
    }
  }
  std::vector<AudioSegment> joined;
  for (size_t k = 0; k < runs.size(); ++k) {
    AudioSegment run = runs[k];
    const bool shortSilence =
        run.mode.pairs == 0 && run.lastFrame - run.firstFrame + 1 < shortestSilent;
    if (shortSilence && !joined.empty()) {
      joined.back().lastFrame = run.lastFrame;
      continue;
    }
    if (shortSilence && k + 1 < runs.size()) {
      runs[k + 1].firstFrame = run.firstFrame;
      continue;
    }
    if (!joined.empty() && joined.back().mode == run.mode) {
      joined.back().lastFrame = run.lastFrame;
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

}  // namespace

int64_t ShortestSilentSegment(bool is625) { return is625 ? 25 : 30; }

uint32_t RecordedAudio::Build(CDvFrame& reader) {
  try {
    frames_ = reader.frameCount > 0 ? reader.frameCount : 0;
    const size_t frames = static_cast<size_t>(frames_);
    // Room for a frame of any system: the engine's stream analysis reads a frame by what its
    // header and packs say, up to the largest frame.
    std::vector<uint8_t> frame(kDvMaxFrameSize, 0);
    std::vector<AudioMode> modes(frames);
    std::vector<uint16_t> counts(frames * kRecordedPairs, 0);
    streams_ = 0;
    for (size_t f = 0; f < frames; ++f) {
      const uint32_t read = reader.ReadFrame(static_cast<int64_t>(f), frame.data());
      // A frame held at the other system's size records no audio of this stream, as one
      // whose header names the other system.
      if (read == TAV_E_ENGINE_SYSTEM_MISMATCH) continue;
      if (read != TAV_OK) return TAV_E_READ;
      modes[f] = ReadMode(reader, frame.data(), &counts[f * kRecordedPairs]);
      streams_ = std::max(streams_, modes[f].pairs);
    }
    for (uint32_t i = 0; i < kRecordedPairs; ++i) {
      firstSamples_[i].assign(i < streams_ ? frames + 1 : 0, 0);
      int64_t total = 0;
      for (size_t f = 0; f < firstSamples_[i].size(); ++f) {
        firstSamples_[i][f] = total;
        if (f < frames) total += counts[f * kRecordedPairs + i];
      }
    }
    segments_ =
        Segment(modes, ShortestSilentSegment(DvSystemIs625(static_cast<uint32_t>(reader.is625))));
    return TAV_OK;
  } catch (const std::bad_alloc&) {
    return TAV_E_MEMORY;
  }
}

uint32_t RecordedAudio::Count(uint32_t stream, int64_t frame) const {
  if (stream >= streams_ || frame < 0 || frame >= frames_) return 0;
  const std::vector<int64_t>& first = firstSamples_[stream];
  const size_t f = static_cast<size_t>(frame);
  return static_cast<uint32_t>(first[f + 1] - first[f]);
}

int64_t RecordedAudio::FirstSample(uint32_t stream, int64_t frame) const {
  if (stream >= streams_ || frame <= 0) return 0;
  return firstSamples_[stream][static_cast<size_t>(std::min(frame, frames_))];
}

int64_t RecordedAudio::FrameOf(uint32_t stream, int64_t sample) const {
  if (stream >= streams_ || sample < 0 || sample >= Total(stream)) return frames_;
  const std::vector<int64_t>& first = firstSamples_[stream];
  // The last frame that starts at or before the sample: frames without samples start where
  // the next one does and are passed over.
  const auto after = std::upper_bound(first.begin(), first.end(), sample);
  return static_cast<int64_t>(after - first.begin()) - 1;
}

const AudioSegment& RecordedAudio::SegmentOf(int64_t frame) const {
  static const AudioSegment kNone = {};
  if (segments_.empty()) return kNone;
  const auto after =
      std::upper_bound(segments_.begin(), segments_.end(), frame,
                       [](int64_t f, const AudioSegment& s) { return f < s.firstFrame; });
  return after == segments_.begin() ? segments_.front() : *(after - 1);
}

}  // namespace tavrawdv
