// 2:3 pulldown removal: film frames of 24p material served from 60 Hz interlaced source frames
// (525/60 at 25 and 50 Mb/s, 1080/60i).
#ifndef TAVDV_VIDEO_PULLDOWN_H_
#define TAVDV_VIDEO_PULLDOWN_H_

#include <cstdint>

#include "platform/tav_memory.h"

class CDvFrame;
class CTavRawDvDecodeImpl;
struct CTavCadencePlan;

// Film frame filmFrame under the cadence whose cycle position at source frame 0 is phase:
// its source frames (equal for a film frame of its own). False, with both -1, for a negative
// film frame, a phase outside 0 to 4, or source frames beyond any file.
bool MapFilmFrame(int32_t phase, int64_t filmFrame, int64_t* firstSource, int64_t* secondSource);

// The film frames whose source frames all lie in frames 0 to frameCount - 1 under that
// cadence (phase 0 to 4).
int64_t FilmFramesIn(int64_t frameCount, int32_t phase);

// Film frame filmFrame's source frames: by the cadence map when there is one, else by phase.
void MapPulldown(const CTavCadencePlan* plan, int32_t phase, int64_t filmFrame,
                 int64_t* firstSource, int64_t* secondSource);

// GetVideoFrame with pulldown removal on: frameNumber is a film frame. A film frame with a
// source frame of its own is decoded as that frame; a split one is woven from the later field
// of its earlier source frame and the earlier field of the later one: the flag-true (top) field
// of the earlier and the flag-false (bottom) field of the later where the bottom field comes
// first (525/60), the bottom field of the earlier and the top field of the later at 1080 lines.
// *decodeInfo is 0 afterwards, except after a failure of the split frame's buffers or source
// frames. A negative film frame, or one the decoder's phase cannot map, is refused with
// TAV_E_VIDEO_READ before anything is read.
uint32_t GetPulldownVideoFrame(CTavRawDvDecodeImpl& decoder, int64_t frameNumber, uint8_t* buffer,
                               uint32_t* bufferSize, uint32_t* pixelFormat, uint32_t* decodeInfo);

// Where a split film frame is woven: the later source frame's picture and the two fields.
struct PulldownBuffers {
  TavMemory& picture;
  TavMemory& firstField;
  TavMemory& secondField;
};

// The film frame whose source frames are first and second (first -1: none), read and decoded
// by reader and woven with buffers, as GetPulldownVideoFrame serves it.
uint32_t DecodeFilmFrame(CDvFrame& reader, int64_t first, int64_t second,
                         const PulldownBuffers& buffers, uint8_t* buffer, uint32_t* bufferSize,
                         uint32_t* pixelFormat, uint32_t* decodeInfo);

#endif  // TAVDV_VIDEO_PULLDOWN_H_
