// DV files whose audio does what tape audio does: modes that change part-way, unlocked clocks,
// recordings that break the sample pattern. Each is a run of pieces of frames rewritten by the
// fixture writer, with tones whose every recorded sample is known.
#ifndef TAVDV_TESTS_SUPPORT_RECORDED_AUDIO_MATERIAL_H_
#define TAVDV_TESTS_SUPPORT_RECORDED_AUDIO_MATERIAL_H_

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dv_fixture_writer.h"
#include "tests/support/test_paths.h"

namespace recorded {

// Frames of one audio format; counts (null: the even cadence) gives each frame's samples,
// counted from the piece's first frame.
struct Piece {
  int64_t frames;
  dvfixture::AudioFormat format;
  dvfixture::CountSource counts = nullptr;
};

// A tone per channel pair, in seconds of the whole file, so that it goes on across changes of
// rate: pair 0 at 440 Hz, pair 1 at 1000 Hz (the right channel a little quieter).
inline double Tone(uint32_t pair, uint32_t channel, double seconds) {
  const double pi = 3.14159265358979323846;
  const double hz = pair == 0 ? 440.0 : 1000.0;
  return (channel == 0 ? 0.5 : 0.4) * std::sin(2 * pi * hz * seconds);
}

// The value the fixture writes, and the 16-bit sample that decoding it gives: 16-bit samples of
// amplitude 30000; 12-bit codes of amplitude 400, where the non-linear code is still linear.
inline uint16_t Code(uint32_t bits, double tone) {
  const double scaled = std::round(tone * (bits == 12 ? 800 : 60000));
  const auto value = static_cast<int32_t>(scaled);
  return static_cast<uint16_t>(bits == 12 ? value & 0xFFF : value & 0xFFFF);
}
inline int16_t Decoded(uint32_t bits, double tone) {
  return static_cast<int16_t>(std::round(tone * (bits == 12 ? 800 : 60000)));
}

// What a made file records: per stream (pair) its samples as decoding gives them, and per
// frame the samples each pair holds.
struct Made {
  std::string path;
  bool is625 = false;
  std::vector<std::vector<int16_t>> streams;         // interleaved stereo, per pair
  std::vector<std::vector<uint32_t>> framesSamples;  // per pair, per frame (0: none)
};

// Records a frame of count samples per pair, its first sample `position` of a piece that
// starts at `start` seconds of the whole file (the times as the fixture wrote them): pairs the
// format does not carry hold none.
inline void RecordFrame(const dvfixture::AudioFormat& fmt, uint32_t count, double start,
                        uint64_t position, Made* made) {
  const uint32_t pairs = fmt.bits == 12 ? fmt.pairs : 1;
  const double rate = fmt.sampleRate;
  for (uint32_t pair = 0; pair < 2; ++pair) {
    made->framesSamples[pair].push_back(pair < pairs ? count : 0);
    if (pair >= pairs) continue;
    for (uint32_t k = 0; k < count; ++k) {
      for (uint32_t ch = 0; ch < 2; ++ch) {
        made->streams[pair].push_back(
            Decoded(fmt.bits, Tone(pair, ch, start + (position + k) / rate)));
      }
    }
  }
}

inline Made MakeFile(const std::string& name, bool is625, const std::vector<Piece>& pieces) {
  const std::vector<uint8_t> base =
      testpaths::ReadAll(testpaths::TestData(is625 ? "pal_48k.dv" : "ntsc_48k.dv"));
  const size_t frameBytes = is625 ? 144000 : 120000;
  const int64_t baseFrames = static_cast<int64_t>(base.size() / frameBytes);
  Made made;
  made.is625 = is625;
  made.streams.resize(2);
  made.framesSamples.resize(2);
  std::vector<uint8_t> file;
  double seconds = 0;
  for (const Piece& piece : pieces) {
    std::vector<uint8_t> bytes;
    for (int64_t f = 0; f < piece.frames; ++f) {
      const size_t from = static_cast<size_t>(f % baseFrames) * frameBytes;
      bytes.insert(bytes.end(), base.begin() + from, base.begin() + from + frameBytes);
    }
    const dvfixture::AudioFormat& fmt = piece.format;
    const double start = seconds;
    const double rate = fmt.sampleRate;
    const std::vector<uint32_t> counts = dvfixture::RewriteAudio(
        &bytes, is625, fmt,
        [&](uint32_t pair, uint32_t channel, uint64_t position) {
          return Code(fmt.bits, Tone(pair, channel, start + position / rate));
        },
        piece.counts);
    uint64_t position = 0;
    for (const uint32_t count : counts) {
      RecordFrame(fmt, count, start, position, &made);
      position += count;
    }
    seconds += position / rate;
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  made.path = testpaths::Scratch(name);
  testpaths::WriteAll(made.path, file);
  return made;
}

inline dvfixture::AudioFormat Format(uint32_t rate, uint32_t bits, uint32_t pairs, bool locked) {
  dvfixture::AudioFormat f;
  f.sampleRate = rate;
  f.bits = bits;
  f.pairs = pairs;
  f.locked = locked;
  return f;
}

}  // namespace recorded

#endif  // TAVDV_TESTS_SUPPORT_RECORDED_AUDIO_MATERIAL_H_
