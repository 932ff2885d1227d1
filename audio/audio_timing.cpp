// The audio block timing: blocks of frames whose sample total is exact (one second at 625/50,
// 1.001 s at 525/60), and per-stream per-frame counts learnt from the frames as they are
// needed. Locating a sample position walks at most the frames of one block.
#include <cstdint>
#include <new>

#include "audio/audio_block.h"
#include "decoder/dv_frame.h"
#include "interface/tav_raw_dv_decode.h"

namespace {

struct BlockTiming {
  uint32_t rate;
  uint32_t samples625;
  uint32_t samples525;
  int16_t extra525;
};

constexpr BlockTiming kBlockTimings[] = {
    {32000, 32000, 32032, 0},
    {44100, 44100, 44144, 1},  // ten 525/60 blocks hold 441441 samples
    {48000, 48000, 48048, 0},
};

}  // namespace

uint32_t CDvFrame::SetupAudioTiming(uint32_t sampleRate, uint32_t streamCount) {
  if (streamCount > kAudioSlots) return TAV_E_AUDIO_STREAMS;

  // is625 is the engine's system word: its 50 Hz flag decides (50 Mb/s frames keep the rates
  // of their system).
  const bool fifty = DvSystemIs625(static_cast<uint32_t>(is625));
  framesPerBlock = fifty ? 25u : 30u;
  for (const BlockTiming& timing : kBlockTimings) {
    if (timing.rate != sampleRate) continue;
    samplesPerBlock = fifty ? timing.samples625 : timing.samples525;
    tenthBlockExtraSamples = fifty ? int16_t{0} : timing.extra525;
  }

  if (frameCount > 0x7FFFFFFF) return TAV_E_MEMORY;
  const size_t entries = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
  // On a 32-bit build a table of 2^30 or more entries does not fit the address space; the array
  // new would throw instead of yielding null.
  if (entries > static_cast<size_t>(PTRDIFF_MAX) / sizeof(uint16_t)) return TAV_E_MEMORY;
  for (uint32_t i = 0; i < streamCount; ++i) {
    uint16_t* counts = new (std::nothrow) uint16_t[entries]();
    if (counts == nullptr) return TAV_E_MEMORY;
    delete[] audio[i].frameSampleCounts;
    audio[i].frameSampleCounts = counts;
    audio[i].recordedCounts.reset();
    for (CDvAudioStream::SyncFrame& kept : audio[i].syncFrames) kept.frame = -1;
  }
  audioSlotCount = streamCount;
  return TAV_OK;
}

uint32_t CDvFrame::CreditFrameSamples(int64_t frame, int64_t ownCount, int64_t* blockSum) const {
  if (tavrawdv::ClosesBlock(frame, framesPerBlock)) {
    const int64_t total =
        tavrawdv::BlockTotal(frame, framesPerBlock, samplesPerBlock, tenthBlockExtraSamples);
    const uint32_t credit = tavrawdv::ClampCredit(total - *blockSum);
    *blockSum = 0;
    return credit;
  }
  const uint32_t credit = tavrawdv::ClampCredit(ownCount);
  *blockSum += credit;
  return credit;
}

int64_t CDvFrame::ClockShare(int64_t frame, int64_t recorded) const {
  // A frame recorded at another rate than the clock's (a tape whose audio mode changes) spans
  // the clock's even share of its block: its samples are converted to the clock's rate.
  const bool fifty = DvSystemIs625(static_cast<uint32_t>(is625));
  const uint32_t rate = tavrawdv::RateOfFrameCount(recorded, fifty);
  if (rate == 0 || framesPerBlock == 0 || rate == tavrawdv::RateOfBlock(samplesPerBlock, fifty)) {
    return recorded;
  }
  return tavrawdv::EvenFrameCount(frame, framesPerBlock, samplesPerBlock);
}

namespace {

// Frame and first sample of the block that holds sample position p (p >= 0).
void LocateBlockStart(int64_t p, int64_t samplesPerBlock, int64_t framesPerBlock, int64_t extra,
                      int64_t* frame, int64_t* sample) {
  if (extra == 0) {
    const int64_t b = p / samplesPerBlock;
    *frame = b * framesPerBlock;
    *sample = b * samplesPerBlock;
    return;
  }
  // Ten blocks make a group of exact length; the group's tenth block holds the extra sample.
  const int64_t group = 10 * samplesPerBlock + extra;
  const int64_t g = p / group;
  const int64_t r = p - g * group;
  int64_t k = r / samplesPerBlock;
  if (k > 9) k = 9;
  *frame = (10 * g + k) * framesPerBlock;
  *sample = g * group + k * samplesPerBlock;
}

}  // namespace

uint32_t CDvFrame::ReadAudioCount(uint32_t streamIndex, int64_t f, uint8_t* frame,
                                  uint32_t* engineCount, uint32_t* counted) {
  *engineCount = 0;
  const uint32_t read = ReadFrame(f, frame);
  if (read == TAV_E_ENGINE_SYSTEM_MISMATCH) {
    *counted = read;
    return TAV_OK;
  }
  if (read != TAV_OK) return TAV_E_READ;
  const TAV_DV_AUDIO_PARAM& param = streamParam.audio[streamIndex];
  *counted = engine->GetAudioSampleCount(frame, engineCount, static_cast<uint32_t>(is625),
                                         streamIndex, param.channels, param.sampleRate);
  return TAV_OK;
}

uint32_t CDvFrame::LocateAudioFrame(uint32_t streamIndex, int64_t samplePosition,
                                    int64_t* frameNumber, int64_t* firstSample) {
  *frameNumber = 0;
  *firstSample = 0;
  if (streamIndex >= audioSlotCount || streamIndex >= kAudioSlots || samplesPerBlock == 0 ||
      framesPerBlock == 0 || audio[streamIndex].frameSampleCounts == nullptr) {
    return TAV_E_AUDIO_STREAM;
  }
  if (samplePosition < 0) return TAV_E_AUDIO_RANGE;

  const int64_t p = samplePosition;
  int64_t f = 0;
  int64_t s = 0;
  LocateBlockStart(p, samplesPerBlock, framesPerBlock, tenthBlockExtraSamples, &f, &s);
  *frameNumber = f;
  *firstSample = s;

  CDvAudioStream& stream = audio[streamIndex];
  uint8_t* frame = nullptr;
  if (!stream.audioFrameBuffer.Initialize(&frame, frameSize, 16)) return TAV_E_MEMORY;

  uint16_t* counts = stream.frameSampleCounts;
  int64_t sum = 0;
  int64_t last = 0;
  while (s <= p && f < frameCount) {
    int64_t c = counts[f];
    if (c == 0) {
      uint32_t engineCount = 0;
      uint32_t counted = 0;
      if (ReadAudioCount(streamIndex, f, frame, &engineCount, &counted) != TAV_OK) {
        *frameNumber = f;
        *firstSample = s;
        return TAV_E_READ;
      }
      // A frame whose count cannot be read (or that records none of this stream, held at
      // another system's size) is credited the stream's default, and that is all locating
      // needs: whether its audio can be had is the extraction's to tell (silence and
      // TAV_W_AUDIO_SILENCE). Passing the code on would make a request's result depend on
      // whether an earlier one had already learnt the count.
      if (stream.recordedCounts != nullptr && stream.recordedCounts[f] == 0) {
        stream.recordedCounts[f] =
            counted == TAV_OK && engineCount != 0 && engineCount < kNoRecordedCount
                ? static_cast<uint16_t>(engineCount)
                : kNoRecordedCount;
      }
      const int64_t own =
          counted == TAV_OK ? ClockShare(f, engineCount) : stream.defaultSamplesPerFrame;
      c = CreditFrameSamples(f, own, &sum);
      counts[f] = static_cast<uint16_t>(c);
    } else {
      sum += c;
    }
    s += c;
    last = c;
    ++f;
  }
  if (s > p) {
    --f;
    s -= last;
  }
  *frameNumber = f;
  *firstSample = s;
  return TAV_OK;
}
