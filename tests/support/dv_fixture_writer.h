// Rewrites the audio of DV frames, so that tests get 44.1 kHz, 32 kHz, 12-bit four-channel and
// damaged audio with sample values known in advance (ffmpeg only writes 48 kHz 16-bit stereo).
// The frames keep their video; every audio block gets a new AAUX source pack, source control
// pack and audio data, laid out as IEC 61834-4 places them.
// Also sets what a tape recorder writes beside the picture: the recorded timecode, the
// recording date and time, recording start marks and the status of video blocks.
#ifndef TAVDV_TESTS_SUPPORT_DV_FIXTURE_WRITER_H_
#define TAVDV_TESTS_SUPPORT_DV_FIXTURE_WRITER_H_

#include <cstdint>
#include <functional>
#include <vector>

namespace dvfixture {

struct AudioFormat {
  uint32_t sampleRate = 48000;  // 48000, 44100 or 32000
  uint32_t bits = 16;           // 16 (linear) or 12 (non-linear codes)
  uint32_t pairs = 1;           // 12-bit only: channel pairs carrying audio, 1 or 2; with 1 the
                                // second pair's packs say "no audio" (mode 1111)
  bool locked = false;          // LF flag 0 (locked) or 1 (unlocked)
};

// The value of a sample: pair 0 or 1, channel 0 or 1 of the pair, position of the sample in the
// stream (0 = first sample of frame 0). 16-bit: the sample itself; 12-bit: the 12-bit code (the
// low 12 bits are used).
using SampleSource = std::function<uint16_t(uint32_t pair, uint32_t channel, uint64_t position)>;
// Samples per channel of frame n.
using CountSource = std::function<uint32_t(uint64_t frame)>;

// The even cadence: frame n carries floor((n + 1) x r) - floor(n x r) samples, r being the
// rate times the frame period, so every 1.001 s (525/60) or 1 s (625/50) holds its exact total
// and 44.1 kHz at 525/60 gains one sample in every tenth such block (441441 in 300 frames).
uint32_t CadenceCount(bool is625, uint32_t sampleRate, uint64_t frame);

// Rewrites every frame of a raw DV file of one system in place; counts defaults to
// CadenceCount. Returns the count written into each frame.
std::vector<uint32_t> RewriteAudio(std::vector<uint8_t>* file, bool is625,
                                   const AudioFormat& format, const SampleSource& samples,
                                   const CountSource& counts = nullptr);

// Frame-level damage, on one frame's bytes.
// Puts the error code (0x8000, or 0x800 for 12-bit) in sample n of channel `channel` (16-bit:
// 0 or 1; 12-bit: 0..3, pair = channel / 2).
void WriteErrorSample(uint8_t* frame, bool is625, uint32_t bits, uint32_t channel, uint32_t n);
// Overwrites one audio block (sequence, audio block 0..8), ID and contents, with 0xFF, as a
// tape dropout leaves it.
void WipeAudioBlock(uint8_t* frame, uint32_t sequence, uint32_t block);
// Overwrites every AAUX pack of the frame with 0xFF (no pack at all).
void RemoveAudioPacks(uint8_t* frame, bool is625);
// Where sample n of half `half` lies (16-bit: 2-byte slots; 12-bit: 3-byte slots).
uint32_t SampleOffset(bool is625, uint32_t bits, uint32_t half, uint32_t n);
// Where the source pack (0x50) of a sequence lies: 5 bytes from the returned offset.
uint32_t SourcePackOffset(uint32_t sequence);

// The tape's own facts, as the packs carry them (IEC 61834-4).
struct Timecode {
  uint32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
  bool dropFrame = false;
};
// The timecode label `count` frames after 00:00:00:00 (25 or 30 labels a second; drop-frame
// skips labels 00 and 01 at each minute but every tenth).
Timecode TimecodeAfter(uint64_t count, bool is625, bool dropFrame);
struct DateTime {
  uint32_t year = 2000, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0;
};
// The same date and time plus `seconds` seconds (days of 24 hours; months kept as they are
// while the day stays within 28).
DateTime AddSeconds(DateTime start, uint32_t seconds);

// Where a pack is rewritten.
enum PackArea : uint32_t { kVaux = 1, kSubcode = 2, kBoth = 3 };
// Rewrites every timecode pack (0x13) of the frame's subcode.
void WriteTimecode(uint8_t* frame, bool is625, const Timecode& tc);
// Rewrites every recording date (0x62) and time (0x63) pack in the areas named.
void WriteRecordingDateTime(uint8_t* frame, bool is625, const DateTime& when, PackArea areas);
// Overwrites every pack of the given type in the areas named with 0xFF (no pack).
void RemovePacks(uint8_t* frame, bool is625, uint8_t type, PackArea areas);
// Sets (start true) or clears the recording start mark of the VAUX source control packs.
void WriteRecordingStart(uint8_t* frame, bool is625, bool start);
// Sets the status nibble (STA) of video block n (0..134) of a sequence.
void WriteVideoStatus(uint8_t* frame, uint32_t sequence, uint32_t n, uint8_t sta);
// Puts a VAUX closed caption pack (0x65) with the four line-21 bytes (field 1's two, then field
// 2's) in every sequence: over one that is there, else in a free pack slot.
void WriteClosedCaption(uint8_t* frame, bool is625, const uint8_t bytes[4]);
// A 7-bit EIA-608 code with its odd parity bit.
uint8_t WithOddParity(uint8_t c);

}  // namespace dvfixture

#endif  // TAVDV_TESTS_SUPPORT_DV_FIXTURE_WRITER_H_
