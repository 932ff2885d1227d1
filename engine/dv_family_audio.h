// Audio of every member of the DV family. A frame of two or four DIF channels carries one
// channel pair in each, laid out as the audio of a 25 Mb/s frame of the same system (SMPTE
// 314M, SMPTE 370M): stream i is the pair of DIF channel i.
#ifndef TAVDV_ENGINE_DV_FAMILY_AUDIO_H_
#define TAVDV_ENGINE_DV_FAMILY_AUDIO_H_

#include <cstdint>

#include "engine/dv_dif.h"
#include "platform/tav_dv_engine.h"

namespace dvaudio {

// The families whose audio these functions read: 25 and 50 Mb/s and 1080-line frames (720-line
// frames carry their pairs otherwise, and are described with none).
bool ReadsAudioOf(dvdif::Family family);

// As DescribeStreams (dv_audio.h) for 25 Mb/s frames. Wider frames: one stream per DIF channel
// up to the last channel whose pair carries audio; a channel before it without a usable pack
// is described as the first audible one (its frames then deliver no samples).
bool DescribeStreams(const uint8_t* frame, dvdif::System system, TAV_DV_STREAM_PARAM* param);

// As SampleCount and Samples (dv_audio.h), stream by stream as DescribeStreams numbers them.
// Reads only FrameSize(system) bytes.
uint32_t SampleCount(const uint8_t* frame, dvdif::System system, uint32_t streamIndex,
                     uint32_t* count);
uint32_t Samples(const uint8_t* frame, dvdif::System system, uint32_t streamIndex,
                 uint32_t channels, uint8_t* dest, uint32_t* count);

}  // namespace dvaudio

#endif  // TAVDV_ENGINE_DV_FAMILY_AUDIO_H_
