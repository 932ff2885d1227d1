// The tape records of the C API have one layout on every word size: 64-bit fields on 8-byte
// offsets, the sizes multiples of 8, so that a 32-bit host (whose i386 ABI aligns them to 4)
// reads the same bytes. Its header first and alone: it compiles on its own.
#include "interface/tavdv_tape.h"

#include <cstddef>

static_assert(sizeof(tavdv_tape_frame) == 176, "tavdv_tape_frame size");
static_assert(offsetof(tavdv_tape_frame, metadata) == 24, "metadata offset");
static_assert(offsetof(tavdv_tape_frame, blocks) == 84, "blocks offset");
static_assert(sizeof(tavdv_recording) == 64, "tavdv_recording size");
static_assert(offsetof(tavdv_recording, timecode_in) == 24, "timecode_in offset");
static_assert(offsetof(tavdv_recording, recorded_last) == 52, "recorded_last offset");
static_assert(sizeof(tavdv_tape_summary) == 296, "tavdv_tape_summary size");
static_assert(offsetof(tavdv_tape_summary, sequence_video_errors) == 80, "per-sequence offset");
static_assert(offsetof(tavdv_tape_summary, even_sequence_video_errors) == 280, "parity offset");
static_assert(sizeof(tavdv_scene) == 24, "tavdv_scene size");
