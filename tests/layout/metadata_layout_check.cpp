// The frame metadata record has one layout on every word size (no pointer, no padding the
// compiler adds): a host built for 32 bits reads the same bytes. Includes its header first
// and alone, so it also proves that the header compiles on its own.
#include "interface/tavdv_metadata.h"

#include <cstddef>

static_assert(sizeof(tavdv_timecode) == 8, "tavdv_timecode size");
static_assert(sizeof(tavdv_datetime) == 12, "tavdv_datetime size");
static_assert(offsetof(tavdv_datetime, year) == 2, "tavdv_datetime::year offset");
static_assert(sizeof(tavdv_frame_metadata) == 60, "tavdv_frame_metadata size");
static_assert(offsetof(tavdv_frame_metadata, blank) == 8, "blank offset");
static_assert(offsetof(tavdv_frame_metadata, timecode) == 20, "timecode offset");
static_assert(offsetof(tavdv_frame_metadata, recorded) == 28, "recorded offset");
static_assert(offsetof(tavdv_frame_metadata, total_video_blocks) == 40, "block counts offset");
static_assert(offsetof(tavdv_frame_metadata, audio_error_samples) == 52, "audio errors offset");
static_assert(sizeof(tavdv_frame_blocks) == 88, "tavdv_frame_blocks size");
static_assert(offsetof(tavdv_frame_blocks, audio_error_blocks) == 52, "audio blocks offset");
static_assert(offsetof(tavdv_frame_blocks, closed_caption) == 81, "closed caption offset");
