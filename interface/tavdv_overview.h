/* tavdv overview: a capture at a glance, for reports that show a whole tape. The loudness of
 * every frame's audio and the stretches where it falls silent, the damaged stretches of a tape
 * that has been read (tavdv_tape.h) worst first, and the verdict on whether the tape should be
 * captured again.
 *
 * A C header (C99 and C++), beside tavdv.h and tavdv_tape.h; the functions are exported by the
 * tavdv library. Results and threads follow tavdv.h.
 */
#ifndef TAVDV_INTERFACE_TAVDV_OVERVIEW_H_
#define TAVDV_INTERFACE_TAVDV_OVERVIEW_H_

#include <stddef.h>
#include <stdint.h>

#include "tavdv.h"
#include "tavdv_tape.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The peak of every frame's recorded audio in stream (a channel pair; exact mode, so each
 * frame's own samples, tavdv_audio_frame_samples) for frames first_frame..last_frame: the
 * largest magnitude of a sample of either channel, 0 to 32768, in peaks[0..], one per frame
 * (capacity at least last_frame - first_frame + 1). A frame without audio of that stream, or
 * whose samples cannot be extracted, reads 0. progress (may be null) is called from 0 to
 * TAVDV_PROGRESS_FULL; a nonzero return gives TAVDV_E_STOPPED. Codes:
 * TAVDV_E_INVALID_ARGUMENT (a range outside the file), TAVDV_E_AUDIO_STREAM (a stream no
 * segment records), TAVDV_E_BUFFER_TOO_SMALL, TAVDV_E_STOPPED. */
TAVDV_API tavdv_result tavdv_audio_peaks(tavdv_decoder* decoder, uint32_t stream,
                                         int64_t first_frame, int64_t last_frame, uint16_t* peaks,
                                         size_t capacity, tavdv_progress_callback progress,
                                         void* context);

/* A run of frames, inclusive. */
typedef struct tavdv_stretch {
  int64_t first_frame;
  int64_t last_frame;
} tavdv_stretch;

/* Peaks of 32 and below (-60 dBFS) count as silence. */
#define TAVDV_SILENCE_PEAK 32

/* The runs of at least min_frames frames whose peak (tavdv_audio_peaks) is TAVDV_SILENCE_PEAK
 * or below, in order; peaks[0] is frame first_frame. *count receives how many; stretches (may
 * be null when capacity is 0) receives them when capacity is large enough, else
 * TAVDV_E_BUFFER_TOO_SMALL. Codes: TAVDV_E_INVALID_ARGUMENT (min_frames below 1, null peaks
 * with a nonzero peak_count). */
TAVDV_API tavdv_result tavdv_silent_stretches(const uint16_t* peaks, size_t peak_count,
                                              int64_t first_frame, int64_t min_frames,
                                              tavdv_stretch* stretches, size_t capacity,
                                              size_t* count);

/* A run of damaged frames (TAVDV_TAPE_DAMAGED) and what it holds. */
typedef struct tavdv_damage_stretch {
  int64_t first_frame; /* source frames, inclusive */
  int64_t last_frame;
  uint64_t error_video_blocks; /* summed over the run */
  uint64_t concealed_video_blocks;
  uint64_t audio_error_samples;  /* both channel pairs */
  int64_t lost_frames;           /* unreadable, not DV, blank, or every video block bad */
  uint64_t even_sequence_errors; /* video blocks in error or concealed on even DIF sequences */
  uint64_t odd_sequence_errors;
} tavdv_damage_stretch;

/* The damaged stretches of frames (as tavdv_tape_get_frame gives them, in order), worst first:
 * the longer first, then the one with more video blocks in error or concealed, then the
 * earlier. *count and the capacity rule as tavdv_silent_stretches'. Codes:
 * TAVDV_E_INVALID_ARGUMENT (null frames with a nonzero frame_count). */
TAVDV_API tavdv_result tavdv_damage_stretches(const tavdv_tape_frame* frames, size_t frame_count,
                                              tavdv_damage_stretch* stretches, size_t capacity,
                                              size_t* count);

/* Values of tavdv_damage_verdict. */
#define TAVDV_VERDICT_NONE UINT32_C(0)      /* no damaged frame */
#define TAVDV_VERDICT_SOME UINT32_C(1)      /* damage that a recapture is unlikely to be worth */
#define TAVDV_VERDICT_RECAPTURE UINT32_C(2) /* a recapture is advised */

/* Whether the tape read should be captured again: RECAPTURE when a frame's picture is lost
 * (unreadable, not DV, blank, or every video block bad), when a damaged stretch lasts a second
 * or more (25 or 30 frames), or when damaged frames make up 1% of the frames or more; SOME for
 * any other damage; NONE without damage. frames as tavdv_damage_stretches takes them; is625
 * selects the second's length. */
TAVDV_API uint32_t tavdv_damage_verdict(const tavdv_tape_frame* frames, size_t frame_count,
                                        uint32_t is625);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_OVERVIEW_H_ */
