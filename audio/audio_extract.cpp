// Sample-accurate extraction: an exact range of one audio stream assembled frame by frame,
// with the last decoded frame of each stream kept so that consecutive small requests decode
// every frame once.
#include <cstring>
#include <new>
#include <vector>

#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

// Room of a stream's sample buffer per channel: a whole frame of the densest stream.
constexpr uint32_t kSampleBufferBytesPerChannel = kDvMaxSamplesPerFrame * 2;

// The samples of one frame as the extraction found them.
struct FrameSamples {
  int64_t count = 0;       // the frame's own count, before the block-credit rule
  bool extracted = true;   // false: silence in place of audio that could not be extracted
  bool concealed = false;  // delivered with some damaged samples concealed
};

// One range of one stream, copied out frame by frame into the caller's buffer.
class RangeExtraction {
 public:
  RangeExtraction(CDvFrame& reader, uint32_t streamIndex, uint32_t channels, uint8_t* frame,
                  uint8_t* samples)
      : reader_(reader),
        stream_(reader.audio[streamIndex]),
        streamIndex_(streamIndex),
        instantBytes_(channels * 2u),
        sampleBytes_(channels * kSampleBufferBytesPerChannel),
        frame_(frame),
        samples_(samples) {}

  // Copies sampleCount samples from startSample on; f and s are the frame that holds
  // startSample and that frame's first sample. *bufferBytes follows the bytes copied.
  uint32_t Run(int64_t f, int64_t s, int64_t startSample, uint32_t sampleCount, uint8_t* dest,
               uint32_t capacity, uint32_t* bufferBytes) {
    Piece piece = {startSample, startSample + sampleCount, s, sampleCount * instantBytes_};
    int64_t blockSum = CreditsBefore(f);
    bool failed = false;
    bool concealed = false;
    for (; f < reader_.frameCount; ++f) {
      FrameSamples frame;
      if (!LoadFrameSamples(f, &frame)) {
        Forget();
        return TAV_E_READ;
      }
      failed = failed || !frame.extracted;
      concealed = concealed || frame.concealed;
      const int64_t own = frame.extracted ? reader_.ClockShare(f, frame.count) : frame.count;
      const uint32_t credited = reader_.CreditFrameSamples(f, own, &blockSum);
      uint16_t& known = stream_.frameSampleCounts[f];
      if (known == 0) known = static_cast<uint16_t>(credited);
      const uint8_t* source = SyncedSamples(f, credited, frame);
      const bool last = CopyPiece(credited, source, &piece, dest, capacity);
      if (piece.written != 0) *bufferBytes = piece.written;
      Keep(f, frame.extracted ? credited : 0, frame.concealed);
      if (last) {
        if (failed) return TAV_W_AUDIO_SILENCE;
        return concealed ? TAV_W_ENGINE_AUDIO_CONCEALED : TAV_OK;
      }
    }
    return TAV_E_AUDIO_RANGE;
  }

 private:
  // Where the range stands: its sample positions, the current frame's first sample, and the
  // bytes wanted and written.
  struct Piece {
    int64_t start;
    int64_t end;
    int64_t frameStart;
    uint32_t wanted;
    uint32_t written = 0;
  };

  // Copies the current frame's part of the range out of the sample buffer: from the wanted
  // position in the first piece, up to where the range ends in the last. True for the last.
  bool CopyPiece(uint32_t credited, const uint8_t* source, Piece* piece, uint8_t* dest,
                 uint32_t capacity) const {
    const uint32_t skip =
        piece->written == 0 ? SkippedSamples(piece->start - piece->frameStart, credited) : 0;
    piece->frameStart += credited;
    const bool last = piece->frameStart >= piece->end;
    const uint32_t length =
        last ? piece->wanted - piece->written : (credited - skip) * instantBytes_;
    if (length != 0) {
      // The range was checked against the capacity before the first frame: it always fits.
      static_cast<void>(TavMemory::Copy(dest + piece->written, capacity - piece->written,
                                        source + skip * instantBytes_, length));
      piece->written += length;
    }
    return last;
  }

  // Where frame f's span comes from: its decoded samples, or, where the frame records other
  // than its span (and lies in a run of audio), those resampled onto the clock.
  const uint8_t* SyncedSamples(int64_t f, uint32_t credited, const FrameSamples& frame) {
    if (stream_.recordedCounts != nullptr && f != stream_.cachedAudioFrame) {
      stream_.recordedCounts[f] = frame.extracted && frame.count != 0
                                      ? static_cast<uint16_t>(frame.count)
                                      : kNoRecordedCount;
    }
    if (!frame.extracted) return samples_;
    const uint32_t decoded =
        f == stream_.cachedAudioFrame ? kDvMaxSamplesPerFrame : static_cast<uint32_t>(frame.count);
    if (synced_.size() < sampleBytes_) {
      try {
        synced_.resize(sampleBytes_);
      } catch (const std::bad_alloc&) {
        return samples_;
      }
    }
    return reader_.SyncFrameSpan(streamIndex_, f, credited, instantBytes_ / 2, samples_, decoded,
                                 synced_.data())
               ? synced_.data()
               : samples_;
  }

  // Samples credited to the frames of f's block before f.
  int64_t CreditsBefore(int64_t f) const {
    const int64_t blockStart = (f / reader_.framesPerBlock) * reader_.framesPerBlock;
    int64_t sum = 0;
    for (int64_t g = blockStart; g < f; ++g) sum += stream_.frameSampleCounts[g];
    return sum;
  }

  static uint32_t SkippedSamples(int64_t skip, uint32_t credited) {
    if (skip < 0) return 0;
    return skip > credited ? credited : static_cast<uint32_t>(skip);
  }

  // The one place that chooses between the kept frame's samples, its kept failure (silence,
  // without asking the engine again) and a fresh decode of frame f. False when f cannot be
  // read.
  bool LoadFrameSamples(int64_t f, FrameSamples* out) {
    if (f == stream_.cachedAudioFrame) {
      if (stream_.cachedAudioSamples != 0) {
        out->count = stream_.cachedAudioSamples;
        out->concealed = stream_.cachedAudioConcealed;
      } else {
        Silence(out);
      }
      return true;
    }
    if (TakeSyncedFrame(f, out)) return true;
    const uint32_t read = reader_.ReadFrame(f, frame_);
    // A frame held at another system's size records none of this stream: silence, as a
    // frame whose audio cannot be had.
    if (read == TAV_E_ENGINE_SYSTEM_MISMATCH) {
      Silence(out);
      return true;
    }
    if (read != TAV_OK) return false;
    const TAV_DV_AUDIO_PARAM& param = reader_.streamParam.audio[streamIndex_];
    uint32_t decoded = 0;
    const uint32_t code = reader_.engine->GetAudioSamples(
        frame_, samples_, &decoded, static_cast<uint32_t>(reader_.is625), streamIndex_,
        param.channels, param.sampleRate);
    // A positive code delivered the samples with some damaged ones concealed: they are the
    // frame's audio, as frame mode hands them out. Only a negative code means none.
    if ((code & 0x80000000u) != 0) {
      Silence(out);
      return true;
    }
    if (decoded > kDvMaxSamplesPerFrame) decoded = kDvMaxSamplesPerFrame;
    // Samples credited beyond those decoded are silence.
    const size_t used = static_cast<size_t>(decoded) * instantBytes_;
    std::memset(samples_ + used, 0, sampleBytes_ - used);
    out->count = decoded;
    out->concealed = code != TAV_OK;
    return true;
  }

  // A frame that sync mode decoded as a neighbour of the one before: its samples, without
  // reading it again.
  bool TakeSyncedFrame(int64_t f, FrameSamples* out) {
    for (const CDvAudioStream::SyncFrame& kept : stream_.syncFrames) {
      if (kept.frame != f || kept.count == 0) continue;
      const size_t used = static_cast<size_t>(kept.count) * instantBytes_;
      std::memcpy(samples_, kept.samples.GetBuffer(), used);
      std::memset(samples_ + used, 0, sampleBytes_ - used);
      out->count = kept.count;
      out->concealed = kept.concealed;
      return true;
    }
    return false;
  }

  void Silence(FrameSamples* out) {
    stream_.audioSampleBuffer.Clear();
    out->count = stream_.defaultSamplesPerFrame;
    out->extracted = false;
  }

  void Keep(int64_t f, uint32_t samples, bool concealed) {
    stream_.cachedAudioFrame = f;
    stream_.cachedAudioSamples = samples;
    stream_.cachedAudioConcealed = concealed;
  }

  void Forget() {
    stream_.cachedAudioFrame = -1;
    stream_.cachedAudioSamples = 0;
  }

  CDvFrame& reader_;
  CDvAudioStream& stream_;
  const uint32_t streamIndex_;
  const uint32_t instantBytes_;
  const uint32_t sampleBytes_;
  uint8_t* const frame_;
  uint8_t* const samples_;
  std::vector<uint8_t> synced_;  // a span resampled onto the clock
};

}  // namespace

uint32_t CDvFrame::ReadAudioSamples(uint32_t streamIndex, int64_t startSample, uint32_t sampleCount,
                                    uint8_t* dest, uint32_t* bufferBytes, uint32_t channels) {
  const uint32_t capacity = *bufferBytes;
  *bufferBytes = 0;
  if (streamIndex >= audioSlotCount || streamIndex >= kAudioSlots || channels == 0) {
    return TAV_E_AUDIO_STREAM;
  }
  if (startSample < 0) return TAV_E_AUDIO_RANGE;
  const uint64_t wanted = static_cast<uint64_t>(sampleCount) * channels * 2u;
  if (dest == nullptr || wanted > capacity) return TAV_E_BUFFER_TOO_SMALL;

  // The recorded counts are learnt as the walk reads the frames (sync mode's map needs them);
  // without memory for them every frame is served as decoded.
  CDvAudioStream& counted = audio[streamIndex];
  if (counted.recordedCounts == nullptr && frameCount > 0) {
    counted.recordedCounts.reset(new (std::nothrow) uint16_t[static_cast<size_t>(frameCount)]());
  }
  int64_t f = 0;
  int64_t s = 0;
  const uint32_t located = LocateAudioFrame(streamIndex, startSample, &f, &s);
  if (located != TAV_OK) return located;

  CDvAudioStream& stream = audio[streamIndex];
  const uint32_t sampleBytes = channels * kSampleBufferBytesPerChannel;
  // A sample buffer that has to be made anew has lost the kept frame's samples.
  if (stream.audioSampleBuffer.GetCapacity() < sampleBytes) {
    stream.cachedAudioFrame = -1;
    stream.cachedAudioSamples = 0;
  }
  uint8_t* frame = nullptr;
  uint8_t* samples = nullptr;
  if (!stream.audioFrameBuffer.Initialize(&frame, frameSize, 16) ||
      !stream.audioSampleBuffer.Initialize(&samples, sampleBytes, 16)) {
    return TAV_E_MEMORY;
  }
  if (f >= frameCount) return TAV_E_AUDIO_RANGE;

  RangeExtraction range(*this, streamIndex, channels, frame, samples);
  return range.Run(f, s, startSample, sampleCount, dest, capacity, bufferBytes);
}
