// DV audio: the AAUX packs that describe each channel pair, and the samples of the audio
// blocks, de-shuffled and expanded to 16 bits (IEC 61834-4).
#ifndef TAVDV_ENGINE_DV_AUDIO_H_
#define TAVDV_ENGINE_DV_AUDIO_H_

#include <cstdint>

#include "platform/tav_dv_engine.h"

namespace dvaudio {

// Fills param->audioStreamCount and param->audio[] from the frame's AAUX source and source
// control packs: one stream per channel pair that carries audio. False when the frame has no
// usable AAUX source pack (then no stream is reported).
bool DescribeStreams(const uint8_t* frame, bool is625, TAV_DV_STREAM_PARAM* param);

// The frame's own samples per channel for the stream (AF_SIZE + the minimum for the rate and
// system). 0 on success, else a TAV_E_ENGINE_* code.
uint32_t SampleCount(const uint8_t* frame, bool is625, uint32_t streamIndex, uint32_t* count);

// The frame's samples of the stream as 16-bit interleaved values, channels x *count, at most
// kDvMaxSamplesPerFrame per channel. 0; TAV_W_ENGINE_AUDIO_CONCEALED when some samples were
// damaged and concealed; a negative TAV_E_ENGINE_* code when none could be extracted.
uint32_t Samples(const uint8_t* frame, bool is625, uint32_t streamIndex, uint32_t channels,
                 uint8_t* dest, uint32_t* count);

}  // namespace dvaudio

#endif  // TAVDV_ENGINE_DV_AUDIO_H_
