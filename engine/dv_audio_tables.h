// Fixed figures of 25 Mb/s DV audio (IEC 61834-4, SMPTE 314M): the sample-count range of a
// frame for each rate and system, where each sample of a channel lies in the audio blocks
// (the shuffle), and the 12-bit non-linear to 16-bit linear mapping.
#ifndef TAVDV_ENGINE_DV_AUDIO_TABLES_H_
#define TAVDV_ENGINE_DV_AUDIO_TABLES_H_

#include <cstdint>

namespace dvaudio {

// Sampling frequency codes of the AAUX source pack (SMP, PC4 bits 5..3).
enum SampleRateCode : uint8_t { kRate48k = 0, kRate44k1 = 1, kRate32k = 2 };

// Hz for a rate code; 0 for a code that names no rate.
uint32_t RateHz(uint32_t rateCode);

// The fewest samples per channel a frame of the rate and system carries; AF_SIZE counts up from
// it. 525/60: 1580, 1452, 1053; 625/50: 1896, 1742, 1264 (48, 44.1, 32 kHz). 0 for a bad code.
uint32_t MinimumSamples(uint32_t rateCode, bool is625);

// The nominal samples per channel in one frame: the average count (rate x frame period),
// rounded. 525/60: 1602, 1471, 1068; 625/50: 1920, 1764, 1280. 0 for a bad code.
uint32_t NominalSamples(uint32_t rateCode, bool is625);

// How many samples per channel the audio blocks of one half of the frame can hold: 36 two-byte
// samples (16-bit) or 24 three-byte sample pairs (12-bit) per block, 9 blocks per sequence, 5
// (525/60) or 6 (625/50) sequences per half. 16-bit: 1620 / 1944; 12-bit: 1080 / 1296.
uint32_t Capacity(bool twelveBit, bool is625);

// Byte offset, from the start of the frame, of sample n of the channel (16-bit) or channel pair
// (12-bit) carried by half `half` (0: the first 5 or 6 DIF sequences, 1: the rest). n must be
// below Capacity(twelveBit, is625). The first byte is that of the audio block's data
// (16-bit: high byte, low byte; 12-bit: see Expand12).
uint32_t SampleOffset(bool twelveBit, bool is625, uint32_t half, uint32_t n);
// The same for every n of half 0 at once: offsets[n] (add half x FrameSize / 2 for half 1).
const uint32_t* SampleOffsets(bool twelveBit, bool is625);
// The audio block that holds the same sample, as sequence x 9 + audio block number (sequence
// counted from the start of the frame), for checking the block's ID.
uint32_t SampleBlock(bool twelveBit, bool is625, uint32_t half, uint32_t n);
// The same for every n of half 0 at once (add half x Sequences / 2 x 9 for half 1).
const uint8_t* SampleBlocks(bool twelveBit, bool is625);

// 16-bit linear value of a 12-bit non-linear code (0..4095, two's complement). The 12-bit range
// is split into segments of 256 codes; the two segments next to zero on each side are linear,
// each further segment doubles the step (2, 4, ..., 64), so code 2047 gives 32704 and the
// negative side mirrors the positive one (code -1 - c gives -1 - value(c)).
int16_t Expand12(uint32_t code);
// The whole mapping as a table of 4096 values, indexed by code.
const int16_t* Expansion12();

// Error codes that a recorder writes in place of a sample it could not reproduce.
constexpr uint16_t kError16 = 0x8000;
constexpr uint16_t kError12 = 0x800;

}  // namespace dvaudio

#endif  // TAVDV_ENGINE_DV_AUDIO_TABLES_H_
