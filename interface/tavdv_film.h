/* tavdv film: the 2:3 pulldown cadence of 24p film in 525/60 and 1080/60i DV for C hosts, and how
 * the frames a handle serves (film frames under pulldown removal) and the file's own frames meet.
 * A C header (C99 and C++), beside tavdv.h; the functions are exported by the tavdv library.
 *
 *   tavdv_open_settings settings = TAVDV_OPEN_SETTINGS_DEFAULT;
 *   settings.frame_rate_mode = TAVDV_FRAMERATE_FIND_CADENCE;    // found from the pictures
 *   if (tavdv_open(&dv, "tape.dv", &settings) == TAVDV_OK) {
 *     size_t count = 0;
 *     tavdv_cadence_segments(dv, NULL, 0, &count);
 *     ...
 *   }
 */
#ifndef TAVDV_INTERFACE_TAVDV_FILM_H_
#define TAVDV_INTERFACE_TAVDV_FILM_H_

#include <stddef.h>
#include <stdint.h>

#include "tavdv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* tavdv_cadence_segment.phase and tavdv_cadence.phase of video without cadence. */
#define TAVDV_NO_CADENCE (-1)

/* One stretch of the file with one cadence, and the frames the handle serves of it. */
typedef struct tavdv_cadence_segment {
  int64_t first_frame; /* source frames, inclusive */
  int64_t last_frame;
  int32_t phase;        /* cycle position of first_frame, 0 to 4, or TAVDV_NO_CADENCE (video) */
  float confidence;     /* 0 to 1: the share of moving cycles that agree */
  int64_t first_served; /* the served number of its first served frame */
  int64_t served;       /* served frames of it: film frames, or its frames as they are */
} tavdv_cadence_segment;

/* The cadence over a range, as tavdv_detect_cadence finds it. */
typedef struct tavdv_cadence {
  int32_t phase;      /* cycle position of the range's first frame, or TAVDV_NO_CADENCE */
  int32_t file_phase; /* the position frame 0 has under it (tavdv_open_settings.pulldown_phase) */
  float confidence;
  uint32_t reserved;
  int64_t cycles;        /* five-frame cycles examined */
  int64_t moving_cycles; /* of them, those with motion enough to tell */
} tavdv_cadence;

/* The segments the handle serves by: those found (TAVDV_FRAMERATE_FIND_CADENCE, also when
 * none is film), or one over the file at the phase given; none (count 0) when the file's
 * frames are served as they are. Codes: TAVDV_E_BUFFER_TOO_SMALL (*count tells how many). */
TAVDV_API tavdv_result tavdv_cadence_segments(const tavdv_decoder* decoder,
                                              tavdv_cadence_segment* segments, size_t capacity,
                                              size_t* count);

/* 1 when the segments were found from the pictures, else 0 (also for null). */
TAVDV_API int tavdv_cadence_found(const tavdv_decoder* decoder);

/* The source frames served frame `served` shows: equal for a frame of its own, else the top
 * field from *first_source and the bottom field from *second_source in 525/60, the other way
 * round at 1080 lines (top field first). Without pulldown removal both are `served`. Codes:
 * TAVDV_E_INVALID_ARGUMENT outside the served frames. */
TAVDV_API tavdv_result tavdv_source_frames(const tavdv_decoder* decoder, int64_t served,
                                           int64_t* first_source, int64_t* second_source);

/* The first served frame that shows source frame `source` or comes after it. Codes:
 * TAVDV_E_INVALID_ARGUMENT outside the file, or after the last served frame. */
TAVDV_API tavdv_result tavdv_served_frame(const tavdv_decoder* decoder, int64_t source,
                                          int64_t* served);

/* Finds the cadence over source frames first_frame..last_frame (last_frame -1: to the end) of
 * the file at path (UTF-8), decoding each frame once; at least six frames. Codes:
 * TAVDV_E_INVALID_ARGUMENT, TAVDV_E_OPEN, TAVDV_E_MEMORY, the probe's, TAVDV_E_VIDEO_READ. */
TAVDV_API tavdv_result tavdv_detect_cadence(const char* path, int64_t first_frame,
                                            int64_t last_frame, tavdv_cadence* cadence);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_FILM_H_ */
