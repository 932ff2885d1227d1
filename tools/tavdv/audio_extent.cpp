// Where a stream's audio really ends, and which frames of a range had no usable audio.
#include "audio_extent.h"

#include <algorithm>

#include <tavdv/tav_raw_dv_helpers.h>

namespace tavdv {

namespace {

// The top bit marks an error; warnings lack it and count as delivered audio.
bool IsEngineError(uint32_t rc) { return (rc & 0x80000000u) != 0; }

}  // namespace

// Falls back to the nominal total when the tape handle or its count cannot be had.
int64_t DeliverableSamples(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream) {
  tavdv_decoder* dv = nullptr;
  int64_t count = 0;
  if (session.TapeHandle(&dv) != TAVDV_OK ||
      tavdv_audio_sample_count(dv, stream.index, TAVDV_AUDIO_SYNC, &count) != TAVDV_OK) {
    return stream.totalSamples;
  }
  return count;
}

// Rounds down twice. At 30000/1001 frames per second and 48000 Hz, sample 48047 lies in frame 29
// and 48048 in frame 30. The sampling rate must not be 0.
int64_t FrameOfSample(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream,
                      int64_t position) {
  const TAV_VIDEO_STREAM_INFO& video = session.Video();
  return (position * video.frameRateNum / stream.sampleRate) / video.frameRateDen;
}

int64_t SampleInFrame(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream, int64_t f) {
  const TAV_VIDEO_STREAM_INFO& video = session.Video();
  const int64_t rate = stream.sampleRate;
  // The middle of the frame, so rounding cannot slip to a neighbour: at those rates frame 0 gives
  // 800 and frame 1 gives 2402.
  return ((2 * f + 1) * rate * video.frameRateDen) / (2 * int64_t{video.frameRateNum});
}

std::vector<int64_t> FramesWithoutAudio(const DvSession& session,
                                        const TAV_AUDIO_STREAM_INFO& stream, int64_t first,
                                        int64_t last) {
  std::vector<int64_t> frames;
  std::vector<uint8_t> buffer(tav::FrameAudioBytes(stream.channels));
  // Callers may pass a range reaching past either end of the file; an empty one yields no frames.
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, session.WholeFrames() - 1);
  for (int64_t f = first; f <= last; ++f) {
    // Set again for each frame, because GetAudio overwrites it with the size it reports.
    uint32_t bytes = static_cast<uint32_t>(buffer.size());
    const uint32_t rc = session.Decoder()->GetAudio(SampleInFrame(session, stream, f),
                                                    tav::kMaxAudioSamplesPerFrame, buffer.data(),
                                                    &bytes, stream.channels, stream.index, false);
    // Only the result code matters here; the samples read are discarded.
    if (IsEngineError(rc)) frames.push_back(f);
  }
  return frames;
}

}  // namespace tavdv
