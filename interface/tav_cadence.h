// tavdv: finding the 2:3 pulldown cadence of 24p film in 60 Hz interlaced DV (525/60 at 25 and
// 50 Mb/s, 1080/60i), and serving a file whose cadence changes (a recording that starts
// mid-tape, an edit) segment by segment.
//
// A cycle of five source frames carries four film frames; the cycle position of a frame says
// which film frames it holds (position 0: a film frame of its own; 1 and 2: a film frame split
// over them, the later field of 1 and the earlier field of 2: in 525/60, which is bottom field
// first, the top field from 1 and the bottom field from 2; at 1080 lines, top field first, the
// bottom field from 1 and the top field from 2; 3 and 4: film frames of their own). 50 Hz
// material is not telecined and 720p is progressive: they carry no cadence.
// Pulldown removal needs the position of the file's first frame (the phase that
// TavCreateRawDvDecodeAtPhase takes). The functions below find it from the pictures: repeated
// fields of the decoded luma, frame after frame.
//
// Typical use, a whole tape:
//   TAV_CADENCE_MAP* map = nullptr;
//   if (TavFindCadenceSegments(L"tape.dv", &map) == TAV_OK) {
//     CTavRawDvDecode* dec = nullptr;
//     TAV_OPEN_MODE mode = {};
//     if (TavCreateRawDvDecodeWithCadence(&dec, L"tape.dv", mode, map) == TAV_OK) {
//       ...  // GetVideoFrame(n) serves film frames of film segments, numbered on and on
//       dec->Release();
//     }
//     TavReleaseCadenceMap(map);
//   }
#ifndef TAVDV_INTERFACE_TAV_CADENCE_H_
#define TAVDV_INTERFACE_TAV_CADENCE_H_

#include <cstdint>
#include <cwchar>

#include "tav_raw_dv_decode.h"

// No 2:3 cadence: progressive 30p, interlaced video, stills, 50 Hz and 720p material.
constexpr int32_t TAV_CADENCE_NONE = -1;

// The cadence over a range of frames.
struct TAV_CADENCE {
  // The cycle position of the range's first frame, 0 to 4, or TAV_CADENCE_NONE.
  int32_t phase;
  // The cycle position the file's frame 0 has under the same cadence (what
  // TavCreateRawDvDecodeAtPhase takes), or TAV_CADENCE_NONE.
  int32_t filePhase;
  // 0 to 1: the share of the cycles with motion that agree with the answer. 0 when no cycle
  // had motion enough to tell (a still picture says nothing about the cadence).
  float confidence;
  uint32_t reserved;
  // Five-frame cycles examined, and of them those with motion enough to tell.
  int64_t cycles;
  int64_t movingCycles;
};

// Finds the cadence over source frames firstFrame to lastFrame (inclusive; lastFrame -1: to
// the end of the file) of the raw DV file at path, from at least one whole cycle and the frame
// after it (six frames). Every frame of the range is decoded once, long ranges in parts on up
// to 8 threads of their own; a frame the engine cannot decode (damaged) counts as a repeat of
// the frame before. Codes: 0; TAV_E_INVALID_ARGUMENT (null path or cadence, a range outside
// the file or shorter than six frames; nothing written); TAV_E_OPEN; TAV_E_MEMORY; the
// probe's codes (TAV_E_READ, TAV_E_ENGINE_NOT_DV, ...); TAV_E_VIDEO_READ (a frame cannot be
// read).
TAV_RAWDV_API uint32_t TavDetectPulldownCadence(const wchar_t* path, int64_t firstFrame,
                                                int64_t lastFrame, TAV_CADENCE* cadence);

// One stretch of source frames with one cadence.
struct TAV_CADENCE_SEGMENT {
  int64_t firstFrame;  // source frames, inclusive
  int64_t lastFrame;
  // The cycle position of firstFrame, 0 to 4: film, whose film frames are served; or
  // TAV_CADENCE_NONE: video, whose frames are served as they are.
  int32_t phase;
  float confidence;  // as in TAV_CADENCE, over the segment
};

// The segments of a file, in order, each starting right after the one before.
struct TAV_CADENCE_MAP {
  uint32_t count;
  uint32_t reserved;
  TAV_CADENCE_SEGMENT* segments;
};

// Finds the segments of stable cadence over the whole file at path: where film starts and
// ends, and where its cycle restarts (a new recording, an edit). A segment is at least a few
// cycles long; a still stretch joins its neighbours. On success *map is a new map (give it back
// to TavReleaseCadenceMap); on every failure it is null. 50 Hz and 720p material give one
// segment without cadence. Codes as TavDetectPulldownCadence.
TAV_RAWDV_API uint32_t TavFindCadenceSegments(const wchar_t* path, TAV_CADENCE_MAP** map);

// Frees a map from TavFindCadenceSegments (null is ignored).
TAV_RAWDV_API void TavReleaseCadenceMap(TAV_CADENCE_MAP* map);

// Creates a decoder as TavCreateRawDvDecode does, with 2:3 pulldown removal segment by
// segment: GetVideoFrame(n) counts served frames over the segments one after the other: the
// film frames of each film segment (split film frames woven within the segment, never across
// its ends; fields whose film frame lies partly outside the segment are not served), then the
// source frames of each segment without cadence as they are. The probe reports the served
// frame count and 24000/1001 frames per second when some segment is film; a map without film,
// or 50 Hz or 720p material, gives a decoder that serves the file's frames as they are. The map may
// come from TavFindCadenceSegments or from the host, and is copied. Codes as
// TavCreateRawDvDecode; TAV_E_INVALID_ARGUMENT (nothing written) for a null pointer, an empty
// map, a segment with first frame after last frame or a phase outside -1..4, or segments
// that do not follow each other without gap from a first frame of 0 or more.
TAV_RAWDV_API uint32_t TavCreateRawDvDecodeWithCadence(CTavRawDvDecode** decoder,
                                                       const wchar_t* path,
                                                       const TAV_OPEN_MODE& openMode,
                                                       const TAV_CADENCE_MAP* map);

// The served frames of a map, as a decoder made with it counts them (the last segment as the
// map gives it: a file that ends sooner serves fewer). Codes: 0; TAV_E_INVALID_ARGUMENT.
TAV_RAWDV_API uint32_t TavCadenceServedCount(const TAV_CADENCE_MAP* map, int64_t* servedCount);

// The source frames of served frame servedFrame (equal for a frame of its own; when they
// differ, *firstSource gives its later field and *secondSource its earlier one: the top and
// the bottom field in 525/60, the bottom and the top field at 1080 lines).
// Codes: 0; TAV_E_INVALID_ARGUMENT (a bad map, a frame outside 0..served count - 1).
TAV_RAWDV_API uint32_t TavCadenceSourceFrames(const TAV_CADENCE_MAP* map, int64_t servedFrame,
                                              int64_t* firstSource, int64_t* secondSource);

// The first served frame that shows source frame sourceFrame or comes after it (a scene that
// starts at a source frame starts at this served frame). Codes: 0; TAV_E_INVALID_ARGUMENT (a
// bad map, a source frame outside the map, or after its last served frame).
TAV_RAWDV_API uint32_t TavCadenceServedFrame(const TAV_CADENCE_MAP* map, int64_t sourceFrame,
                                             int64_t* servedFrame);

#endif  // TAVDV_INTERFACE_TAV_CADENCE_H_
