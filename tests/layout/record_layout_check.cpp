// The records shared with the host have the layouts the interface promises: on a 32-bit build
// exactly the documented sizes and offsets, on 64-bit the same fields in the same order with
// natural pointer width. This unit includes the public header first and alone, so it also
// proves that the header compiles on its own. CI compiles it with -m32 as well.
#include "interface/tav_raw_dv_decode.h"

#include <cstddef>

// The figure for this build's pointer width.
constexpr std::size_t ForWidth(std::size_t on32, std::size_t on64) {
  return sizeof(void*) == 4 ? on32 : on64;
}

#define TAV_LAYOUT(type, field, off32, off64) \
  static_assert(offsetof(type, field) == ForWidth(off32, off64), #type "::" #field " offset")

static_assert(sizeof(TAV_PTR_VECTOR<TAV_VIDEO_STREAM_INFO>) == (sizeof(void*) == 4 ? 16 : 32),
              "pointer vector size");

static_assert(sizeof(TAV_STREAM_INFO) == (sizeof(void*) == 4 ? 40 : 72), "TAV_STREAM_INFO size");
TAV_LAYOUT(TAV_STREAM_INFO, durationMs, 0, 0);
TAV_LAYOUT(TAV_STREAM_INFO, bitRate, 4, 4);
TAV_LAYOUT(TAV_STREAM_INFO, videoStreams, 8, 8);
TAV_LAYOUT(TAV_STREAM_INFO, audioStreams, 24, 40);

static_assert(sizeof(TAV_VIDEO_STREAM_INFO) == 56, "TAV_VIDEO_STREAM_INFO size");
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, id, 0, 0);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, durationMs, 4, 4);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, videoAttr1, 8, 8);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, videoAttr2, 12, 12);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, bitRate, 16, 16);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, frameRateNum, 20, 20);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, frameRateDen, 24, 24);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, is625, 28, 28);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, frameCount, 32, 32);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, imageHeight, 40, 40);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, imageWidth, 44, 44);
TAV_LAYOUT(TAV_VIDEO_STREAM_INFO, reservedFlag, 48, 48);

static_assert(sizeof(TAV_AUDIO_STREAM_INFO) == 40, "TAV_AUDIO_STREAM_INFO size");
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, index, 0, 0);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, durationMs, 4, 4);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, channels, 8, 8);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, sampleRate, 12, 12);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, audioAttr1, 16, 16);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, audioAttr2, 20, 20);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, totalSamples, 24, 24);
TAV_LAYOUT(TAV_AUDIO_STREAM_INFO, channelLayout, 32, 32);

// TAV_SCENE_LIST: request fields, then the vector (table pointer, data, count, capacity).
// The vector has a virtual destructor, so these records are not standard-layout; GCC and
// Clang still lay them out as the offsets below say.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(TAV_SCENE_LIST) == (sizeof(void*) == 4 ? 40 : 48), "TAV_SCENE_LIST size");
TAV_LAYOUT(TAV_SCENE_LIST, startFrame, 0, 0);
TAV_LAYOUT(TAV_SCENE_LIST, endFrame, 8, 8);
TAV_LAYOUT(TAV_SCENE_LIST, sensitivity, 16, 16);
TAV_LAYOUT(TAV_SCENE_LIST, scenes, 20, 24);
static_assert(sizeof(tav::vector<int64_t>) == (sizeof(void*) == 4 ? 16 : 24), "vector size");
TAV_LAYOUT(tav::vector<int64_t>, data, 4, 8);
TAV_LAYOUT(tav::vector<int64_t>, count, 8, 16);
TAV_LAYOUT(tav::vector<int64_t>, capacity, 12, 20);
#pragma GCC diagnostic pop

static_assert(sizeof(TAV_OPEN_MODE) == 8 && offsetof(TAV_OPEN_MODE, openFlag) == 0,
              "TAV_OPEN_MODE");
static_assert(sizeof(TAV_FRAMERATE_MODE) == 4 && sizeof(TAV_REPEAT_PATTERN_24P) == 4,
              "32-bit enumerations");
