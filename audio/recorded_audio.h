// What the frames of a file record of their audio, learnt in one pass over the frames' AAUX
// packs (no picture is decoded): the mode of every frame, the samples each channel pair carries
// in it, and from them the file's audio segments and every recorded sample's place.
#ifndef TAVDV_AUDIO_RECORDED_AUDIO_H_
#define TAVDV_AUDIO_RECORDED_AUDIO_H_

#include <cstdint>
#include <vector>

class CDvFrame;

namespace tavrawdv {

constexpr uint32_t kRecordedPairs = 4;

// The audio mode of a frame; pairs 0 means the frame records no audio.
struct AudioMode {
  uint32_t sampleRate = 0;
  uint32_t pairs = 0;  // channel pairs carrying audio: the streams of the frame
  uint32_t bits = 0;   // 16, or 12 (delivered as 16)
  bool locked = false;

  bool operator==(const AudioMode& o) const {
    return sampleRate == o.sampleRate && pairs == o.pairs && bits == o.bits && locked == o.locked;
  }
  bool operator!=(const AudioMode& o) const { return !(*this == o); }
};

// Consecutive frames of one audio mode.
struct AudioSegment {
  int64_t firstFrame = 0;
  int64_t lastFrame = 0;
  AudioMode mode;
};

class RecordedAudio {
 public:
  // Reads every frame of the reader's file once. 0, or TAV_E_MEMORY / TAV_E_READ.
  [[nodiscard]] uint32_t Build(CDvFrame& reader);

  const std::vector<AudioSegment>& Segments() const { return segments_; }
  // Streams (channel pairs) that some frame of the file carries.
  uint32_t Streams() const { return streams_; }
  int64_t Frames() const { return frames_; }

  // Samples per channel that frame records for stream (0: none).
  uint32_t Count(uint32_t stream, int64_t frame) const;
  // Recorded samples of stream before frame: the first exact position of frame's audio.
  int64_t FirstSample(uint32_t stream, int64_t frame) const;
  int64_t Total(uint32_t stream) const { return FirstSample(stream, frames_); }
  // The frame that records exact position sample of stream (0 <= sample < Total); Frames()
  // for a position past the end.
  int64_t FrameOf(uint32_t stream, int64_t sample) const;
  // The segment that holds frame.
  const AudioSegment& SegmentOf(int64_t frame) const;

 private:
  int64_t frames_ = 0;
  uint32_t streams_ = 0;
  // Per stream, frames_ + 1 running totals of the recorded samples.
  std::vector<int64_t> firstSamples_[kRecordedPairs];
  std::vector<AudioSegment> segments_;
};

// Runs of frames without audio shorter than this many frames lie inside the segment around
// them (dropouts, damaged packs); longer ones are segments of their own.
int64_t ShortestSilentSegment(bool is625);

}  // namespace tavrawdv

#endif  // TAVDV_AUDIO_RECORDED_AUDIO_H_
