/* tavdv tape: what a capture says about the tape it came from, over many frames. The metadata
 * of every frame (tavdv_metadata.h) read once, in parallel, and what follows from it: the
 * recordings the capture holds and why each starts, per-frame flags an archivist checks
 * (timecode and recording date repeated or not consecutive, missing packs, damage), the damage
 * summary, and the text of timecodes and dates.
 *
 * A C header (C99 and C++), beside tavdv.h; the functions are exported by the tavdv library.
 *
 *   tavdv_tape* tape = NULL;
 *   if (tavdv_read_tape(dv, 0, info.source_frame_count - 1, NULL, NULL, &tape) == TAVDV_OK) {
 *     size_t count = 0;
 *     tavdv_tape_recordings(tape, NULL, 0, &count);        // how many
 *     tavdv_recording* list = malloc(count * sizeof *list);
 *     tavdv_tape_recordings(tape, list, count, &count);
 *     ...
 *     tavdv_free_tape(tape);
 *   }
 *
 * Results and threads follow tavdv.h. A tape is read-only once made: any number of threads
 * may read one at a time.
 */
#ifndef TAVDV_INTERFACE_TAVDV_TAPE_H_
#define TAVDV_INTERFACE_TAVDV_TAPE_H_

#include <stddef.h>
#include <stdint.h>

#include "tavdv.h"
#include "tavdv_metadata.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why a recording starts at a frame (tavdv_tape_frame.break_reasons, tavdv_recording.reasons). */
#define TAVDV_BREAK_START_MARK UINT32_C(1) /* the first frame of a run carrying REC ST */
#define TAVDV_BREAK_TIMECODE UINT32_C(2)   /* the recorded timecode does not continue */
#define TAVDV_BREAK_DATE_TIME                                 \
  UINT32_C(4) /* the recording date/time jumps by more than a \
                 second and a frame */

/* Flags of tavdv_tape_frame.flags. */
#define TAVDV_TAPE_DAMAGED                                            \
  UINT32_C(0x1) /* unreadable, not DV, blank, of the other system, or \
                   with video blocks in error or concealed, or audio  \
                   error samples */
#define TAVDV_TAPE_TIMECODE_REPEATED                                                              \
  UINT32_C(0x2)                                          /* the same timecode as the frame before \
                                                            that carries one */
#define TAVDV_TAPE_TIMECODE_NONCONSECUTIVE UINT32_C(0x4) /* not the one after it either */
#define TAVDV_TAPE_DATE_TIME_REPEATED                                                              \
  UINT32_C(0x8)                                            /* the recording date/time stands still \
                                                              beyond a second and a frame */
#define TAVDV_TAPE_DATE_TIME_NONCONSECUTIVE UINT32_C(0x10) /* it jumps (as a break would) */
#define TAVDV_TAPE_RECORDING_START UINT32_C(0x20)          /* REC ST marks a recording start */
#define TAVDV_TAPE_RECORDING_END UINT32_C(0x40)            /* REC END marks a recording end */
#define TAVDV_TAPE_NO_SUBCODE UINT32_C(0x80)               /* no subcode pack of any kind */
#define TAVDV_TAPE_NO_VAUX UINT32_C(0x100)                 /* no VAUX pack of any kind */
#define TAVDV_TAPE_NO_AAUX UINT32_C(0x200)                 /* no AAUX pack of any kind */
#define TAVDV_TAPE_NO_VIDEO_SOURCE UINT32_C(0x400)         /* no VAUX source pack (0x60) */
#define TAVDV_TAPE_NO_VIDEO_CONTROL UINT32_C(0x800)        /* no VAUX source control pack (0x61) */
#define TAVDV_TAPE_NO_AUDIO_SOURCE UINT32_C(0x1000)        /* no AAUX source pack (0x50) */
#define TAVDV_TAPE_NO_AUDIO_CONTROL UINT32_C(0x2000)       /* no AAUX source control pack (0x51) */
#define TAVDV_TAPE_VIDEO_CONCEALED                                                   \
  UINT32_C(0x4000)                                  /* every video block in error or \
                                                       concealed */
#define TAVDV_TAPE_AUDIO_CONCEALED UINT32_C(0x8000) /* every audio sample an error */
#define TAVDV_TAPE_SYSTEM_CHANGE                             \
  UINT32_C(0x10000) /* the first frame of a run of the other \
                       system than the frames before */

/* Values of tavdv_tape_summary.timecode. */
#define TAVDV_TIMECODE_RUNNING UINT32_C(0) /* every readable frame carries an advancing one */
#define TAVDV_TIMECODE_PARTLY UINT32_C(1)  /* some frames carry none, or one that stands still */
#define TAVDV_TIMECODE_FROZEN UINT32_C(2)  /* frames carry one, but it never advances */
#define TAVDV_TIMECODE_ABSENT UINT32_C(3)  /* no frame carries one */

/* The DIF sequences of a frame: 10 (525/60) or 12 (625/50). */
#define TAVDV_MAX_DIF_SEQUENCES 12

/* What one frame says, as the tape was read. */
typedef struct tavdv_tape_frame {
  int64_t frame;                 /* source frame of the file */
  tavdv_result read_result;      /* reading its bytes: TAVDV_OK or the read's code */
  uint32_t metadata_result;      /* tavdv_read_frame_metadata's code (0 when not read) */
  uint32_t flags;                /* TAVDV_TAPE_* */
  uint32_t break_reasons;        /* TAVDV_BREAK_*: a recording starts here (never at the tape's
                                    first frame) */
  tavdv_frame_metadata metadata; /* zero when the bytes could not be read */
  tavdv_frame_blocks blocks;     /* per DIF sequence; zero when the bytes could not be read */
  uint32_t reserved;             /* 0: one layout on every word size */
} tavdv_tape_frame;

/* One recording: a run of frames between breaks. */
typedef struct tavdv_recording {
  int64_t first_frame; /* source frames of the file, inclusive */
  int64_t last_frame;
  uint32_t reasons; /* TAVDV_BREAK_*: why it starts; 0 for the first of the tape */
  uint32_t reserved;
  tavdv_timecode timecode_in;    /* of the first readable frame in it that carries a plausible
                                    one; present 0 for none */
  tavdv_timecode timecode_out;   /* of the last such frame */
  tavdv_datetime recorded_first; /* of the first readable frame carrying a date or a time;
                                    both sources NONE for none */
  tavdv_datetime recorded_last;  /* of the last such frame */
} tavdv_recording;

/* The damage summary and the state of the tape's timecode. */
typedef struct tavdv_tape_summary {
  int64_t first_frame; /* the range read */
  int64_t frames;
  int64_t damaged_frames;
  int64_t worst_first; /* the longest run of damaged frames (the first such on a tie); -1 */
  int64_t worst_last;
  uint64_t video_blocks;     /* of every frame read */
  uint64_t bad_video_blocks; /* in error or concealed */
  uint32_t timecode;         /* TAVDV_TIMECODE_* */
  uint32_t recordings;
  int64_t frames_without_timecode; /* readable frames without a plausible timecode */
  int64_t frames_frozen_timecode;  /* readable frames whose timecode stands still */
  /* Video blocks in error or concealed, summed per DIF sequence over the frames read. */
  uint64_t sequence_video_errors[TAVDV_MAX_DIF_SEQUENCES];
  uint64_t sequence_audio_errors[TAVDV_MAX_DIF_SEQUENCES]; /* audio blocks in error */
  uint32_t sequences;    /* DIF sequences per frame of the tape's system */
  uint32_t clogged_head; /* 1: the video block errors lie on one head's tracks only
                            (even or odd DIF sequences), the mark of a clogged head
                            rather than of damaged tape */
  uint64_t even_sequence_video_errors;
  uint64_t odd_sequence_video_errors;
} tavdv_tape_summary;

/* A tape that has been read. */
typedef struct tavdv_tape tavdv_tape;

/* Reads the metadata of source frames first_frame..last_frame (inclusive) of the decoder's file,
 * long ranges in parts on several threads (each part through a decoder of its own on the
 * file), and works out the recordings, flags and summary. progress (may be null) is called on
 * the calling thread from 0 to TAVDV_PROGRESS_FULL; a nonzero return stops the reading and
 * gives TAVDV_E_STOPPED. A frame that cannot be read is noted in its record, not a failure.
 * Codes: TAVDV_E_INVALID_ARGUMENT (a range outside the file or empty), TAVDV_E_STOPPED,
 * TAVDV_E_MEMORY. *tape is null after any failure. */
TAVDV_API tavdv_result tavdv_read_tape(tavdv_decoder* decoder, int64_t first_frame,
                                       int64_t last_frame, tavdv_progress_callback progress,
                                       void* context, tavdv_tape** tape);

/* Frees a tape; null is ignored. */
TAVDV_API void tavdv_free_tape(tavdv_tape* tape);

/* The frames read. index 0 is first_frame. */
TAVDV_API int64_t tavdv_tape_frame_count(const tavdv_tape* tape);
TAVDV_API tavdv_result tavdv_tape_get_frame(const tavdv_tape* tape, int64_t index,
                                            tavdv_tape_frame* out);

/* The recordings, in order; *count receives how many (at least one). recordings (may be null
 * when capacity is 0) receives them when capacity is large enough, else
 * TAVDV_E_BUFFER_TOO_SMALL. A jump counts only where the next frame carrying a value
 * continues from it (or no later frame carries one): a frame out of line between continuous
 * neighbours is damage; the last frame read starts no recording by its values; a timecode
 * that stands still (equal on neighbouring frames, as an all-zero one) or a date/time that
 * stands still beyond a second and a frame counts for nothing. */
TAVDV_API tavdv_result tavdv_tape_recordings(const tavdv_tape* tape, tavdv_recording* recordings,
                                             size_t capacity, size_t* count);

TAVDV_API tavdv_result tavdv_tape_get_summary(const tavdv_tape* tape, tavdv_tape_summary* out);

/* One scene of a scene list that knows the recordings. */
typedef struct tavdv_scene {
  int64_t first_frame; /* source frames */
  int64_t frames;
  uint32_t recording_start; /* 1: a recording starts at first_frame */
  uint32_t reserved;
} tavdv_scene;

/* The scenes of source frames first_frame..last_frame: content cuts (the frames at which
 * scenes begin, as tavdv_get_scene_list gives them; may be null when cut_count is 0) merged
 * with recording starts (the first frames of recordings, from tavdv_tape_recordings; may be
 * null when start_count is 0), in order. A content cut that would leave a scene shorter than
 * min_length frames (before it, or before the next recording start or the range's end) is
 * dropped; recording starts always stay. The first scene begins at first_frame and is a
 * recording start when first_frame is among recording_starts. *count receives the number of
 * scenes; scenes (may be null when capacity is 0) receives them when capacity is large enough,
 * else TAVDV_E_BUFFER_TOO_SMALL. Codes: TAVDV_E_INVALID_ARGUMENT (last before first, a
 * negative first frame, min_length below 1). */
TAVDV_API tavdv_result tavdv_merge_scenes(const int64_t* cuts, size_t cut_count,
                                          const int64_t* recording_starts, size_t start_count,
                                          int64_t first_frame, int64_t last_frame,
                                          int64_t min_length, tavdv_scene* scenes, size_t capacity,
                                          size_t* count);

/* Kinds of tavdv_tape_subtitles. */
#define TAVDV_SUBTITLES_DATES UINT32_C(0)    /* the recording date and time */
#define TAVDV_SUBTITLES_CAPTIONS UINT32_C(1) /* closed captions, CC1 */

/* Subtitles of the frames read, as SRT (UTF-8, cues timed from the file's first frame):
 * TAVDV_SUBTITLES_DATES, one cue for each second of recording ("2024-07-08 19:55:58"; frames
 * without a date between two seconds, up to a second of them, shown with the one before);
 * TAVDV_SUBTITLES_CAPTIONS, the closed captions of channel CC1 carried in the VAUX closed
 * caption packs (EIA-608 line-21 data: pop-on, roll-up and paint-on captions, the standard
 * and special characters; an extended character shows as '?'). *length receives the text's
 * bytes (without the terminator); text (may be null when capacity is 0) receives it with a
 * terminating 0 when capacity is above *length, else TAVDV_E_BUFFER_TOO_SMALL. An empty text
 * is no failure: the tape carries none. Codes: TAVDV_E_INVALID_ARGUMENT (another kind). */
TAVDV_API tavdv_result tavdv_tape_subtitles(const tavdv_tape* tape, uint32_t kind, char* text,
                                            size_t capacity, size_t* length);

/* The name of one TAVDV_TAPE_* flag ("timecode_repeated", "no_vaux", ...) or TAVDV_BREAK_*
 * reason (breaks = 1: "start_mark", "timecode", "date_time"); NULL for any other value. The
 * names are static, lower case, for reports that hosts write. */
TAVDV_API const char* tavdv_tape_flag_name(uint32_t flag, int breaks);

/* Text of a timecode: "01:00:00;00" (drop-frame) or "01:00:00:00"; "" when absent or not
 * plausible. capacity of at least 12 holds every timecode, else TAVDV_E_BUFFER_TOO_SMALL. */
TAVDV_API tavdv_result tavdv_format_timecode(const tavdv_timecode* timecode, char* text,
                                             size_t capacity);

/* Text of a recording date/time: "2024-07-08 19:55:58", the date or the time alone when only
 * one is known, "" for neither. A capacity of 20 holds every one. */
TAVDV_API tavdv_result tavdv_format_datetime(const tavdv_datetime* when, char* text,
                                             size_t capacity);

/* The timecode of frame number frame counted from 00:00:00:00 at rate_num/rate_den frames a
 * second: drop-frame ("HH:MM:SS;FF") at 30000/1001 and 60000/1001, non-drop at the rounded rate
 * otherwise.
 * A negative frame counts as 0. A capacity of 32 holds every one. */
TAVDV_API tavdv_result tavdv_frame_timecode(int64_t frame, uint32_t rate_num, uint32_t rate_den,
                                            char* text, size_t capacity);

/* Frames since 00:00:00:00 that a timecode names (drop-frame labels counted as they run) at
 * 30 (525/60) or 25 (625/50) frames a second; -1 when absent or not plausible. */
TAVDV_API int64_t tavdv_timecode_frames(const tavdv_timecode* timecode, uint32_t is625);

#ifdef __cplusplus
}
#endif

#endif /* TAVDV_INTERFACE_TAVDV_TAPE_H_ */
