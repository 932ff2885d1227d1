// Where a stream's audio really ends, and which frames of a range had no usable audio: what
// the decoder's answers alone do not tell the audio command.
#ifndef TAVDV_TOOLS_TAVDV_AUDIO_EXTENT_H_
#define TAVDV_TOOLS_TAVDV_AUDIO_EXTENT_H_

#include <cstdint>
#include <vector>

#include "dv_session.h"

namespace tavdv {

// The samples per channel the stream really holds, as sample-accurate requests count them
// (the record's total assumes the nominal count in every frame): the library's count, or the
// record's when the library cannot give one.
int64_t DeliverableSamples(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream);

// The frame that sample position `position` falls in, by the frame rate (the way frame mode
// finds it).
int64_t FrameOfSample(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream,
                      int64_t position);
// A position inside frame f that frame mode maps back to f.
int64_t SampleInFrame(const DvSession& session, const TAV_AUDIO_STREAM_INFO& stream, int64_t f);

// The frames from first to last (inclusive) whose audio the decoder cannot extract, ascending.
std::vector<int64_t> FramesWithoutAudio(const DvSession& session,
                                        const TAV_AUDIO_STREAM_INFO& stream, int64_t first,
                                        int64_t last);

}  // namespace tavdv

#endif  // TAVDV_TOOLS_TAVDV_AUDIO_EXTENT_H_
