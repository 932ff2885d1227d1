// DV audio: the AAUX packs that describe each channel pair, and the samples of the audio
// blocks, de-shuffled and expanded to 16 bits (IEC 61834-4, SMPTE 314M).
//
// Streams of a 25 Mb/s frame:
//   16-bit linear (48, 44.1 or 32 kHz): one stream of two channels, the first channel in the
//     audio blocks of the first half of the DIF sequences (0-4 or 0-5), the second in the rest.
//   12-bit non-linear (32 kHz): up to two streams of two channels; stream i is the channel
//     pair of half i (CH1/CH2, CH3/CH4), each described by its half's own source pack.
// Every function reads only the FrameSize(is625) bytes of the frame.
#ifndef TAVDV_ENGINE_DV_AUDIO_H_
#define TAVDV_ENGINE_DV_AUDIO_H_

#include <cstdint>

#include "platform/tav_dv_engine.h"

namespace dvaudio {

// Fills param->audioStreamCount and param->audio[] from the frame's AAUX source packs. 16-bit:
// one stream, unless both halves say "no audio" (audio mode 1111). 12-bit: one stream per
// channel pair up to the last pair that carries audio, so a second pair marked "no audio" (as
// camcorders recording two channels write it) is not a stream; ffmpeg lists such a pair as a
// silent second stream. Per stream: channels 2; sampleRate from SMP; audioAttr1 16 or 12 (QU);
// audioAttr2 TAV_AUDIO_LOCKED when LF is 0, else TAV_AUDIO_UNLOCKED; samplesPerFrame the
// nominal count (1602/1920 at 48 kHz, 1471/1764 at 44.1 kHz, 1068/1280 at 32 kHz for
// 525/60 / 625/50); channelLayout TAV_CHANNEL_LAYOUT_STEREO. False (and no stream) when the
// frame has no usable source pack.
bool DescribeStreams(const uint8_t* frame, bool is625, TAV_DV_STREAM_PARAM* param);

// The frame's own samples per channel for the stream: AF_SIZE plus the minimum for the rate and
// system (525/60: 1580, 1452, 1053; 625/50: 1896, 1742, 1264 at 48, 44.1, 32 kHz). 0 on
// success; TAV_E_ENGINE_NO_AUDIO (and *count 0) when the frame has no usable source pack for
// the stream.
uint32_t SampleCount(const uint8_t* frame, bool is625, uint32_t streamIndex, uint32_t* count);

// The frame's samples of the stream as 16-bit little-endian values, `channels` (1: the first
// channel only, or 2) side by side per instant, channels x *count values (at most 1944 per
// channel, well under kDvMaxSamplesPerFrame). Samples that are damaged (the error code 0x8000,
// or 0x800 in 12-bit audio, or lying in a block whose ID is not that audio block's) are
// concealed: a run of them is bridged by a straight line between the good samples on either
// side, or takes the nearest good sample at the frame's start or end.
// Codes: 0; TAV_W_ENGINE_AUDIO_CONCEALED when some samples were concealed;
// TAV_E_ENGINE_NO_AUDIO (*count 0, nothing written) when the frame has no usable source pack
// for the stream, channels is not 1 or 2, a pointer is null, or not one sample was good.
uint32_t Samples(const uint8_t* frame, bool is625, uint32_t streamIndex, uint32_t channels,
                 uint8_t* dest, uint32_t* count);

}  // namespace dvaudio

#endif  // TAVDV_ENGINE_DV_AUDIO_H_
