// The fixture writer: AAUX packs and shuffled audio data written into existing DV frames.
#include "tests/support/dv_fixture_writer.h"

#include <cstring>

namespace dvfixture {

namespace {

constexpr uint32_t kBlock = 80;
constexpr uint32_t kSequence = 150 * kBlock;

uint32_t Sequences(bool is625) { return is625 ? 12u : 10u; }
uint32_t FrameSize(bool is625) { return Sequences(is625) * kSequence; }
uint32_t AudioBlockOffset(uint32_t sequence, uint32_t block) {
  return sequence * kSequence + (6 + 16 * block) * kBlock;
}

uint32_t RateCode(uint32_t rate) { return rate == 44100 ? 1u : rate == 32000 ? 2u : 0u; }
uint32_t Minimum(bool is625, uint32_t rate) {
  static const uint32_t k525[3] = {1580, 1452, 1053};
  static const uint32_t k625[3] = {1896, 1742, 1264};
  return (is625 ? k625 : k525)[RateCode(rate)];
}

// The five pack bytes of the source pack for one half.
void SourcePack(bool is625, const AudioFormat& f, uint32_t count, uint32_t half, uint8_t* p) {
  const uint32_t afSize = count - Minimum(is625, f.sampleRate);
  uint32_t mode = half;  // 16-bit: the halves carry the left and the right channel
  uint32_t chn = 0;
  uint32_t pa = 0;
  if (f.bits == 12) {
    chn = 1;  // two channels in each audio block
    pa = 1;
    mode = (half == 1 && f.pairs < 2) ? 0xFu : 0u;
  }
  p[0] = 0x50;
  p[1] = static_cast<uint8_t>((f.locked ? 0x00 : 0x80) | 0x40 | (afSize & 0x3F));
  p[2] = static_cast<uint8_t>(chn << 5 | pa << 4 | mode);
  p[3] = static_cast<uint8_t>(0xC0 | (is625 ? 0x20 : 0x00));
  p[4] = static_cast<uint8_t>(0xC0 | RateCode(f.sampleRate) << 3 | (f.bits == 12 ? 1 : 0));
}

void WriteFrame(uint8_t* frame, bool is625, const AudioFormat& f, uint32_t count,
                uint64_t firstSample, const SampleSource& samples) {
  const uint32_t seqs = Sequences(is625);
  for (uint32_t s = 0; s < seqs; ++s) {
    const uint32_t half = s < seqs / 2 ? 0u : 1u;
    for (uint32_t b = 0; b < 9; ++b) {
      uint8_t* block = frame + AudioBlockOffset(s, b);
      block[0] = static_cast<uint8_t>(0x60 | (block[0] & 0x1F));  // audio section
      block[1] = static_cast<uint8_t>(s << 4 | (block[1] & 0x0F));
      block[2] = static_cast<uint8_t>(b);
      std::memset(block + 3, 0xFF, 5);
      std::memset(block + 8, 0, 72);
    }
    SourcePack(is625, f, count, half, frame + SourcePackOffset(s));
    // The source control pack follows in the next audio block (16 blocks on): no copy protection,
    // recording start and end unmarked, normal speed.
    static const uint8_t kControl[5] = {0x51, 0x03, 0xCF, 0xA0, 0xFF};
    std::memcpy(frame + SourcePackOffset(s) + 16 * kBlock, kControl, 5);
  }
  for (uint32_t n = 0; n < count; ++n) {
    const uint64_t position = firstSample + n;
    if (f.bits == 16) {
      for (uint32_t half = 0; half < 2; ++half) {
        const uint16_t v = samples(0, half, position);
        uint8_t* p = frame + SampleOffset(is625, 16, half, n);
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v & 0xFF);
      }
    } else {
      for (uint32_t half = 0; half < f.pairs; ++half) {
        const uint16_t a = samples(half, 0, position) & 0xFFF;
        const uint16_t b = samples(half, 1, position) & 0xFFF;
        uint8_t* p = frame + SampleOffset(is625, 12, half, n);
        p[0] = static_cast<uint8_t>(a >> 4);
        p[1] = static_cast<uint8_t>(b >> 4);
        p[2] = static_cast<uint8_t>((a & 0xF) << 4 | (b & 0xF));
      }
    }
  }
}

}  // namespace

uint32_t CadenceCount(bool is625, uint32_t sampleRate, uint64_t frame) {
  // Samples before frame n: n x rate x period, period 1/25 s or 1001/30000 s.
  const uint64_t num = is625 ? sampleRate : static_cast<uint64_t>(sampleRate) * 1001u;
  const uint64_t den = is625 ? 25u : 30000u;
  return static_cast<uint32_t>((frame + 1) * num / den - frame * num / den);
}

uint32_t SourcePackOffset(uint32_t sequence) {
  // Even sequences carry the source pack in audio block 3, odd ones in audio block 0.
  return AudioBlockOffset(sequence, sequence % 2 == 0 ? 3u : 0u) + 3;
}

uint32_t SampleOffset(bool is625, uint32_t bits, uint32_t half, uint32_t n) {
  const uint32_t perHalf = Sequences(is625) / 2;
  const uint32_t sequence = (n / 3 + 2 * (n % 3)) % perHalf + half * perHalf;
  const uint32_t block = 3 * (n % 3) + (n % (9 * perHalf)) / (3 * perHalf);
  const uint32_t slot = n / (9 * perHalf);
  return AudioBlockOffset(sequence, block) + 8 + slot * (bits == 12 ? 3u : 2u);
}

std::vector<uint32_t> RewriteAudio(std::vector<uint8_t>* file, bool is625,
                                   const AudioFormat& format, const SampleSource& samples,
                                   const CountSource& counts) {
  std::vector<uint32_t> written;
  const uint32_t size = FrameSize(is625);
  uint64_t position = 0;
  for (uint64_t n = 0; (n + 1) * size <= file->size(); ++n) {
    const uint32_t count = counts ? counts(n) : CadenceCount(is625, format.sampleRate, n);
    WriteFrame(file->data() + n * size, is625, format, count, position, samples);
    written.push_back(count);
    position += count;
  }
  return written;
}

void WriteErrorSample(uint8_t* frame, bool is625, uint32_t bits, uint32_t channel, uint32_t n) {
  if (bits == 16) {
    uint8_t* p = frame + SampleOffset(is625, 16, channel, n);
    p[0] = 0x80;
    p[1] = 0x00;
    return;
  }
  uint8_t* p = frame + SampleOffset(is625, 12, channel / 2, n);
  if (channel % 2 == 0) {
    p[0] = 0x80;
    p[2] = static_cast<uint8_t>(p[2] & 0x0F);
  } else {
    p[1] = 0x80;
    p[2] = static_cast<uint8_t>(p[2] & 0xF0);
  }
}

void WipeAudioBlock(uint8_t* frame, uint32_t sequence, uint32_t block) {
  std::memset(frame + AudioBlockOffset(sequence, block), 0xFF, kBlock);
}

void RemoveAudioPacks(uint8_t* frame, bool is625) {
  for (uint32_t s = 0; s < Sequences(is625); ++s) {
    for (uint32_t b = 0; b < 9; ++b) std::memset(frame + AudioBlockOffset(s, b) + 3, 0xFF, 5);
  }
}

namespace {

uint8_t Bcd(uint32_t value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// Calls f on every 5-byte pack of the areas named.
template <typename F>
void ForEachPack(uint8_t* frame, bool is625, PackArea areas, F f) {
  for (uint32_t s = 0; s < Sequences(is625); ++s) {
    uint8_t* sequence = frame + s * kSequence;
    if (areas & kSubcode) {
      for (uint32_t b = 1; b <= 2; ++b) {
        for (uint32_t i = 0; i < 6; ++i) f(sequence + b * kBlock + 3 + i * 8 + 3);
      }
    }
    if (areas & kVaux) {
      for (uint32_t b = 3; b <= 5; ++b) {
        for (uint32_t p = 0; p < 15; ++p) f(sequence + b * kBlock + 3 + p * 5);
      }
    }
  }
}

}  // namespace

Timecode TimecodeAfter(uint64_t count, bool is625, bool dropFrame) {
  const uint64_t fps = is625 ? 25 : 30;
  uint64_t label = count;
  if (dropFrame && !is625) {
    const uint64_t tens = count / 17982;
    const uint64_t rest = count % 17982;
    label += 18 * tens + (rest >= 2 ? 2 * ((rest - 2) / 1798) : 0);
  }
  Timecode tc;
  tc.frames = static_cast<uint32_t>(label % fps);
  const uint64_t seconds = label / fps;
  tc.seconds = static_cast<uint32_t>(seconds % 60);
  tc.minutes = static_cast<uint32_t>(seconds / 60 % 60);
  tc.hours = static_cast<uint32_t>(seconds / 3600 % 24);
  tc.dropFrame = dropFrame && !is625;
  return tc;
}

DateTime AddSeconds(DateTime start, uint32_t seconds) {
  uint64_t total =
      ((static_cast<uint64_t>(start.day) * 24 + start.hours) * 60 + start.minutes) * 60 +
      start.seconds + seconds;
  start.seconds = static_cast<uint32_t>(total % 60);
  total /= 60;
  start.minutes = static_cast<uint32_t>(total % 60);
  total /= 60;
  start.hours = static_cast<uint32_t>(total % 24);
  start.day = static_cast<uint32_t>(total / 24);
  return start;
}

void WriteTimecode(uint8_t* frame, bool is625, const Timecode& tc) {
  ForEachPack(frame, is625, kSubcode, [&](uint8_t* p) {
    if (p[0] != 0x13) return;
    p[1] = static_cast<uint8_t>(0x80 | (tc.dropFrame ? 0x40 : 0) | Bcd(tc.frames));
    p[2] = static_cast<uint8_t>(0x80 | Bcd(tc.seconds));
    p[3] = static_cast<uint8_t>(0x80 | Bcd(tc.minutes));
    p[4] = static_cast<uint8_t>(0xC0 | Bcd(tc.hours));
  });
}

void WriteRecordingDateTime(uint8_t* frame, bool is625, const DateTime& when, PackArea areas) {
  ForEachPack(frame, is625, areas, [&](uint8_t* p) {
    if (p[0] == 0x62) {
      p[1] = 0xFF;  // no time zone
      p[2] = static_cast<uint8_t>(0xC0 | Bcd(when.day));
      p[3] = static_cast<uint8_t>(0xE0 | Bcd(when.month));
      p[4] = Bcd(when.year % 100);
    } else if (p[0] == 0x63) {
      p[1] = 0xFF;  // no frame number
      p[2] = static_cast<uint8_t>(0x80 | Bcd(when.seconds));
      p[3] = static_cast<uint8_t>(0x80 | Bcd(when.minutes));
      p[4] = static_cast<uint8_t>(0xC0 | Bcd(when.hours));
    }
  });
}

void RemovePacks(uint8_t* frame, bool is625, uint8_t type, PackArea areas) {
  ForEachPack(frame, is625, areas, [&](uint8_t* p) {
    if (p[0] == type) std::memset(p, 0xFF, 5);
  });
}

void WriteRecordingStart(uint8_t* frame, bool is625, bool start) {
  ForEachPack(frame, is625, kVaux, [&](uint8_t* p) {
    if (p[0] == 0x61) p[2] = static_cast<uint8_t>(start ? (p[2] & 0x7F) : (p[2] | 0x80));
  });
}

void WriteClosedCaption(uint8_t* frame, bool is625, const uint8_t bytes[4]) {
  for (uint32_t s = 0; s < Sequences(is625); ++s) {
    uint8_t* slot = nullptr;
    for (uint32_t b = 3; b <= 5; ++b) {
      for (uint32_t p = 0; p < 15; ++p) {
        uint8_t* pack = frame + s * kSequence + b * kBlock + 3 + p * 5;
        if (pack[0] == 0x65 || (slot == nullptr && pack[0] == 0xFF)) slot = pack;
      }
    }
    if (slot == nullptr) continue;
    slot[0] = 0x65;
    std::memcpy(slot + 1, bytes, 4);
  }
}

uint8_t WithOddParity(uint8_t c) {
  uint8_t ones = 0;
  for (uint8_t v = c & 0x7F; v != 0; v &= static_cast<uint8_t>(v - 1)) ++ones;
  return static_cast<uint8_t>((c & 0x7F) | (ones % 2 == 0 ? 0x80 : 0));
}

void WriteVideoStatus(uint8_t* frame, uint32_t sequence, uint32_t n, uint8_t sta) {
  uint8_t* block = frame + sequence * kSequence + (7 + (n / 15) * 16 + n % 15) * kBlock;
  block[3] = static_cast<uint8_t>(sta << 4 | (block[3] & 0x0F));
}

}  // namespace dvfixture
